/*
 * Runs one cabinet copy over MemoryFiles and keeps a record of it in a CopyRun. run_copy passes
 * the run as the copy's context, notify gets it back from there, logs the event and asks
 * run->answer, and default_answer steps in when that leaves the choice open. The default answers
 * write under "out/" through run->memory, which run_copy sets before the copy starts.
 */
#include "copy_run.h"

namespace {

const char* kind_name(int kind) {
  // Indexed by kind, so the order has to follow the notification values 0 to 5.
  static const char* const names[] = {"opened", "continued", "begin", "end", "needed", "next"};
  return kind >= 0 && kind <= 5 ? names[kind] : "?";
}

std::string event_text(int kind, const CabinetNotification* n) {
  std::string text = kind_name(kind);
  switch (kind) {
    case cabinet_opened:
      text += " " + std::to_string(n->cabinet_index);
      break;
    case file_continued:
    case file_begin:
    case file_end:
    case cabinet_needed:
      text += " ";
      text += n->name;
      break;
    default:
      break;
  }
  return text;
}

int default_answer(CopyRun* run, int kind, CabinetNotification* n) {
  switch (kind) {
    case file_begin:
      if (run->skip_all) return 0;
      return run->memory->create_for_write(std::string("out/") + n->name);
    case file_end: {
      ExtractedFile f;
      f.name = n->name;
      const std::vector<uint8_t>* data = run->memory->find(std::string("out/") + n->name);
      if (data != nullptr) f.data = *data;
      f.date = n->date;
      f.time = n->time;
      f.attributes = n->attributes;
      f.run_after = n->size;
      f.folder_index = n->folder_index;
      run->files.push_back(f);
      run->memory->close(n->handle);
      return 1;
    }
    case cabinet_needed:
      run->needed_codes.push_back(n->error_code);
      // Only failed attempts use up a retry: with needed_retries at 2, the first two errors are
      // answered 0 and the third -1.
      if (n->error_code != 0 && run->needed_retries-- <= 0) return -1;
      return 0;
    default:
      return 0;
  }
}

int notify(int kind, CabinetNotification* n) {
  CopyRun* run = static_cast<CopyRun*>(n->context);
  if (kind != entries_next) run->events.push_back(event_text(kind, n));
  if (run->answer) {
    int answer = run->answer(kind, n);
    if (answer != CopyRun::no_answer) {
      // default_answer is bypassed here, so the code is recorded now; either way a request is
      // recorded once.
      if (kind == cabinet_needed) run->needed_codes.push_back(n->error_code);
      return answer;
    }
  }
  return default_answer(run, kind, n);
}

}  // namespace

CabinetReader* make_reader(MemoryFiles* files, CabinetError* error) {
  *error = CabinetError{};
  CabinetCallbacks callbacks = files->callbacks();
  return cabinet::create(&callbacks, error);
}

int run_copy(CabinetReader* reader, MemoryFiles* files, const std::string& name, const std::string& path,
             CopyRun* run) {
  run->memory = files;
  run->result = cabinet::copy(reader, name.c_str(), path.c_str(), notify, run->hook, run);
  return run->result;
}

std::string joined(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& e : events) {
    if (!text.empty()) text += "|";
    text += e;
  }
  return text;
}
