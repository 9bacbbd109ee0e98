/*
 * Supplies two tables of named cabinet layouts for tests: one of single cabinets in every method,
 * the other of layouts cut into cabinet sets by a split size. A case is a name and a function that
 * appends folders and files to a description and, where needed, changes the options. Files refer
 * to folders by their position in the description, and the cases count from 0, so a case must be
 * given an empty description. The contents come from generators called with fixed sizes and seeds.
 * Each table is built on the first call and then shared by reference.
 */
#include "tests/native/cabinet/cab_test_cases.h"

#include "tests/native/cabinet/cab_test_support.h"

namespace cabtest {

// Sets the LZX and the Quantum window alike, so that callers pass one number whatever the method.
CabFolder folder(int method, int window_bits, uint32_t e8) {
  CabFolder f;
  f.method = method;
  f.lzx_window_bits = window_bits;
  f.quantum_window_bits = window_bits;
  f.e8_translation_size = e8;
  return f;
}

// `in_folder` is the position of the folder in the description's list, not checked here. The data
// is taken by value and moved on, so a temporary is not copied.
CabFile file(const std::string& name, std::vector<uint8_t> data, uint16_t in_folder) {
  CabFile f;
  f.name = name;
  f.data = std::move(data);
  f.folder = in_folder;
  return f;
}

namespace {

// Mixed content in one folder of the given method: several files, an empty
// one, and files that span data blocks.
void mixed_files(CabDescription* d, uint16_t in_folder, uint32_t seed) {
  // The files make 200005 bytes, which is six full blocks of 32768 and a last one of 3397. The
  // generators get seeds from `seed` to `seed` + 3, so cases with nearby seeds share some of them,
  // though for different kinds of data.
  d->files.push_back(file("readme.txt", text_data(70000, seed), in_folder));
  d->files.push_back(file("empty.dat", {}, in_folder));
  d->files.push_back(file("bin\\tool.exe", x86_data(90000, seed + 1, 90000), in_folder));
  d->files.push_back(file("bin\\noise.bin", random_data(40000, seed + 2), in_folder));
  d->files.push_back(file("tiny.txt", text_data(5, seed + 3), in_folder));
}

}  // namespace

const std::vector<CabCase>& single_cabinet_cases() {
  // A function-local static: it is built once, and the reference stays valid until the program
  // ends.
  static const std::vector<CabCase> cases = {
    {"stored", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_stored));
       mixed_files(d, 0, 1);
     }},
    {"mszip", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_mszip));
       mixed_files(d, 0, 2);
       // Repeats further back than one block: later blocks refer into earlier ones.
       d->files.push_back(file("repeats.bin", repetitive_data(200000, 9)));
     }},
    {"lzx_window_15", [](CabDescription* d, CabOptions*) {
       // 15 bits is the smallest LZX window, 32 KiB or exactly one frame, so the 200005 bytes pass
       // through it several times.
       d->folders.push_back(folder(cab_method_lzx, 15));
       mixed_files(d, 0, 3);
     }},
    {"lzx_window_16_e8", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_lzx, 16, 200000));
       mixed_files(d, 0, 4);
     }},
    {"lzx_window_17", [](CabDescription* d, CabOptions*) {
       // The window is 128 KiB and the file 300000 bytes, so the window wraps round more than
       // twice.
       d->folders.push_back(folder(cab_method_lzx, 17));
       d->files.push_back(file("repeats.bin", repetitive_data(300000, 5)));
     }},
    {"lzx_window_18_e8", [](CabDescription* d, CabOptions*) {
       // The translation size is far larger than the 250000 bytes in the folder, the opposite of
       // the case with 1000 below.
       d->folders.push_back(folder(cab_method_lzx, 18, 12000000));
       d->files.push_back(file("code.exe", x86_data(250000, 6, 250000)));
     }},
    {"lzx_window_19", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_lzx, 19));
       mixed_files(d, 0, 7);
     }},
    {"lzx_window_20_e8", [](CabDescription* d, CabOptions*) {
       // The translation size of 1000 is far smaller than the code, and a text file follows in the
       // same folder, so the translation ends long before the data does.
       d->folders.push_back(folder(cab_method_lzx, 20, 1000));
       d->files.push_back(file("code.exe", x86_data(150000, 8, 1000)));
       d->files.push_back(file("more.txt", text_data(50000, 8)));
     }},
    {"lzx_window_21", [](CabDescription* d, CabOptions*) {
       // The 2 MiB window is larger than the 700000 bytes of the folder, so matches can reach back
       // to its very start.
       d->folders.push_back(folder(cab_method_lzx, 21));
       d->files.push_back(file("repeats.bin", repetitive_data(600000, 10)));
       d->files.push_back(file("code.exe", x86_data(100000, 10, 100000)));
     }},
    {"lzx_window_21_e8", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_lzx, 21, 400000));
       mixed_files(d, 0, 11);
       d->files.push_back(file("code.exe", x86_data(200000, 11, 400000)));
     }},
    {"lzx_incompressible", [](CabDescription* d, CabOptions*) {
       // Uncompressed blocks, an odd-sized last frame, then nothing after.
       d->folders.push_back(folder(cab_method_lzx, 16));
       // Three full frames make 98304 bytes, which leaves 1697 for the last one. LZX pads an
       // uncompressed block of odd length to a 16-bit boundary.
       d->files.push_back(file("noise.bin", random_data(100001, 12)));
     }},
    {"lzx_noise_between_text", [](CabDescription* d, CabOptions*) {
       // Uncompressed frames between compressed ones: the repeated offsets
       // and tree deltas must carry across them.
       d->folders.push_back(folder(cab_method_lzx, 17, 300000));
       d->files.push_back(file("a.txt", text_data(70000, 13)));
       d->files.push_back(file("noise.bin", random_data(65536, 13)));
       // Same size and seed as a.txt, but 135536 bytes further on, which is just beyond the window
       // of 131072. The text cannot simply be matched against its first occurrence.
       d->files.push_back(file("a-again.txt", text_data(70000, 13)));
       d->files.push_back(file("code.exe", x86_data(60000, 13, 300000)));
     }},
    {"lzx_aligned_offset_blocks", [](CabDescription* d, CabOptions*) {
       // Records whose repeats sit at multiples of 8: aligned-offset blocks,
       // spanning frames, next to verbatim ones.
       d->folders.push_back(folder(cab_method_lzx, 18));
       d->files.push_back(file("table.dat", record_data(180000, 14)));
       d->files.push_back(file("notes.txt", text_data(40000, 14)));
       d->files.push_back(file("table2.dat", record_data(70000, 15)));
     }},
    {"lzx_tiny_and_exact_frames", [](CabDescription* d, CabOptions*) {
       // Folders of 1, 2, 3 and 11 bytes, and one of exactly two frames.
       const size_t sizes[] = {1, 2, 3, 11, 65536};
       // Folder i has a window of 15 + i bits and holds only file i. The odd ones, with 2 and 11
       // bytes, have E8 translation switched on, which thus also meets data too short for much of
       // a call instruction.
       for (uint16_t i = 0; i < 5; ++i) {
         d->folders.push_back(folder(cab_method_lzx, 15 + i, i % 2 ? 1000 : 0));
         std::vector<uint8_t> data = x86_data(sizes[i], i, 1000);
         d->files.push_back(file("s" + std::to_string(sizes[i]), data, i));
       }
     }},
    {"quantum_window_10", [](CabDescription* d, CabOptions*) {
       // A window smaller than a frame: matches only reach 1 KiB back.
       d->folders.push_back(folder(cab_method_quantum, 10));
       mixed_files(d, 0, 30);
     }},
    {"quantum_window_15", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_quantum, 15));
       mixed_files(d, 0, 31);
     }},
    {"quantum_window_18", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_quantum, 18));
       // The 256 KiB window holds the whole folder of 200000 bytes.
       d->files.push_back(file("table.dat", record_data(120000, 32)));
       d->files.push_back(file("code.exe", x86_data(80000, 32, 80000)));
     }},
    {"quantum_window_21", [](CabDescription* d, CabOptions*) {
       // Repeats from far back in the window, past many frames.
       d->folders.push_back(folder(cab_method_quantum, 21));
       d->files.push_back(file("repeats.bin", repetitive_data(400000, 33)));
       d->files.push_back(file("noise.bin", random_data(40000, 33)));
     }},
    {"quantum_tiny_and_exact_frames", [](CabDescription* d, CabOptions*) {
       // Folders of 1, 2, 3 and 11 bytes, and one of exactly two frames.
       const size_t sizes[] = {1, 2, 3, 11, 65536};
       for (uint16_t i = 0; i < 5; ++i) {
         // Windows of 10, 12, 14, 16 and 18 bits, one for each size.
         d->folders.push_back(folder(cab_method_quantum, 10 + 2 * i));
         d->files.push_back(file("s" + std::to_string(sizes[i]), text_data(sizes[i], 34 + i), i));
       }
     }},
    {"quantum_between_other_methods", [](CabDescription* d, CabOptions*) {
       // Each folder starts the codec afresh: Quantum after Quantum with
       // another window, and after the other methods.
       d->folders.push_back(folder(cab_method_quantum, 12));
       d->folders.push_back(folder(cab_method_quantum, 17));
       d->folders.push_back(folder(cab_method_mszip));
       // The same window as folder 1, with an MSZIP folder in between: a model or window kept from
       // folder 1 would fit in size and spoil the data.
       d->folders.push_back(folder(cab_method_quantum, 17));
       d->folders.push_back(folder(cab_method_lzx, 16));
       d->folders.push_back(folder(cab_method_quantum, 12));
       for (uint16_t i = 0; i < 6; ++i) {
         d->files.push_back(file("f" + std::to_string(i) + "\\a.txt", text_data(20000 + i * 5000, 40 + i), i));
         // The empty file lies between two others, so it shares its offset in the folder with the
         // file after it.
         d->files.push_back(file("f" + std::to_string(i) + "\\empty", {}, i));
         d->files.push_back(file("f" + std::to_string(i) + "\\b.exe", x86_data(30000, 40 + i, 30000), i));
       }
     }},
    {"several_folders", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_mszip));
       d->folders.push_back(folder(cab_method_stored));
       d->folders.push_back(folder(cab_method_lzx, 16, 100000));
       d->folders.push_back(folder(cab_method_lzx, 21));
       d->folders.push_back(folder(cab_method_mszip));
       // Each folder gets 70000 bytes or more, so every method has to carry its state over at
       // least three blocks.
       for (uint16_t i = 0; i < 5; ++i) {
         d->files.push_back(file("f" + std::to_string(i) + "\\a.txt", text_data(30000 + i * 7000, i), i));
         d->files.push_back(file("f" + std::to_string(i) + "\\empty", {}, i));
         d->files.push_back(file("f" + std::to_string(i) + "\\b.exe", x86_data(40000, i, 100000), i));
       }
     }},
    {"only_empty_files", [](CabDescription* d, CabOptions*) {
       // Folder 0 holds nothing but an empty file and so has no data to compress. In folder 1 the
       // empty file comes last, at offset 100, where the data ends.
       d->folders.push_back(folder(cab_method_mszip));
       d->folders.push_back(folder(cab_method_lzx, 15));
       d->files.push_back(file("a.empty", {}, 0));
       d->files.push_back(file("b.txt", text_data(100, 1), 1));
       d->files.push_back(file("c.empty", {}, 1));
     }},
    {"reserve_areas", [](CabDescription* d, CabOptions* o) {
       // The sizes are larger than the contents given: 5 bytes for 1000 in the cabinet, 3 for 7 in
       // the second folder and none for the first.
       o->cabinet_reserve_size = 1000;
       o->folder_reserve_size = 7;
       o->data_reserve_size = 13;
       o->cabinet_reserve = {1, 2, 3, 4, 5};
       // Zeros: cabextract leaves the per-data area out of the checksum,
       // which for zeros gives the same sum.
       d->folders.push_back(folder(cab_method_mszip));
       d->folders.push_back(folder(cab_method_lzx, 17));
       d->folders.back().reserve = {9, 9, 9};
       mixed_files(d, 0, 20);
       mixed_files(d, 1, 21);
       // mixed_files adds five files per call, so those from index 5 on belong to the second
       // folder. Without the prefix both folders would hold the same five names.
       for (size_t i = 5; i < d->files.size(); ++i) d->files[i].name = "second\\" + d->files[i].name;
     }},
    {"reserve_fields_all_zero", [](CabDescription* d, CabOptions* o) {
       o->reserve_fields = 1;
       d->folders.push_back(folder(cab_method_lzx, 15));
       d->files.push_back(file("a.txt", text_data(50000, 22)));
     }},
    {"reserve_data_only", [](CabDescription* d, CabOptions* o) {
       // 255 is the most that the one-byte size field can express. The 70001 bytes make three
       // blocks, and the area comes before the data of each.
       o->data_reserve_size = 255;
       d->folders.push_back(folder(cab_method_stored));
       d->files.push_back(file("a.txt", text_data(70001, 23)));
     }},
    {"reserve_data_contents_unchecked", [](CabDescription* d, CabOptions* o) {
       o->data_reserve_size = 6;
       o->data_reserve = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
       // The contents are not zero here, so readers that leave the area out of the checksum would
       // get another sum than those that include it.
       o->checksums = 0;
       d->folders.push_back(folder(cab_method_lzx, 16));
       mixed_files(d, 0, 27);
     }},
    {"no_checksums", [](CabDescription* d, CabOptions* o) {
       o->checksums = 0;
       d->folders.push_back(folder(cab_method_mszip));
       mixed_files(d, 0, 24);
     }},
    {"long_names", [](CabDescription* d, CabOptions*) {
       d->folders.push_back(folder(cab_method_stored));
       // With its closing zero byte this name takes 256 bytes.
       d->files.push_back(file(std::string(255, 'n'), text_data(10, 25)));
       d->files.push_back(file("dir\\" + std::string(200, 'm') + ".txt", text_data(10, 26)));
     }},
};
  return cases;
}

const std::vector<CabCase>& cabinet_set_cases() {
  static const std::vector<CabCase> cases = {
    {"stored_files_across_cabinets", [](CabDescription* d, CabOptions* o) {
       // The four files hold 180000 bytes, three times the split size before any header is
       // counted, so they need at least four cabinets.
       o->split_size = 60000;
       d->folders.push_back(folder(cab_method_stored));
       for (int i = 0; i < 4; ++i) d->files.push_back(file("t" + std::to_string(i) + ".txt", text_data(45000, i)));
     }},
    {"stored_file_over_five_cabinets", [](CabDescription* d, CabOptions* o) {
       o->split_size = 40000;
       d->folders.push_back(folder(cab_method_stored));
       d->files.push_back(file("small.txt", text_data(1000, 1)));
       // Stored noise keeps its 190000 bytes, more than four cabinets of 40000 can hold, so this
       // file has to run through whole cabinets as well as start and end in shared ones.
       d->files.push_back(file("big.bin", random_data(190000, 2)));
       d->files.push_back(file("after.txt", text_data(3000, 3)));
     }},
    {"mszip_many_files", [](CabDescription* d, CabOptions* o) {
       o->split_size = 50000;
       o->set_id = 0x1234;
       d->folders.push_back(folder(cab_method_mszip));
       // The sizes grow from 5000 to 33913 bytes, so file ends fall at ever different places in
       // the blocks and cabinets.
       for (int i = 0; i < 30; ++i)
         d->files.push_back(file("dir\\f" + std::to_string(i), text_data(5000 + 997 * i, 10 + i)));
     }},
    {"lzx_e8_executables", [](CabDescription* d, CabOptions* o) {
       o->split_size = 70000;
       d->folders.push_back(folder(cab_method_lzx, 21, 300000));
       d->files.push_back(file("a.exe", x86_data(300000, 4, 300000)));
       d->files.push_back(file("b.dll", x86_data(120000, 5, 300000)));
       d->files.push_back(file("noise", random_data(50000, 6)));
     }},
    {"folders_empty_files_and_reserve", [](CabDescription* d, CabOptions* o) {
       o->split_size = 65000;
       o->cabinet_reserve_size = 20;
       o->folder_reserve_size = 4;
       o->data_reserve_size = 8;
       d->folders.push_back(folder(cab_method_mszip));
       d->folders.push_back(folder(cab_method_lzx, 16));
       d->folders.push_back(folder(cab_method_stored));
       // Each folder has empty files at its start, between its two filled files and at its end, at
       // offsets 0, 30000 and 90000. The stored folder alone is larger than one cabinet.
       for (uint16_t f = 0; f < 3; ++f) {
         d->files.push_back(file("e" + std::to_string(f) + "a", {}, f));
         d->files.push_back(file("n" + std::to_string(f), random_data(30000, f), f));
         d->files.push_back(file("e" + std::to_string(f) + "b", {}, f));
         d->files.push_back(file("t" + std::to_string(f), text_data(60000, f), f));
         d->files.push_back(file("e" + std::to_string(f) + "c", {}, f));
       }
     }},
    {"quantum_files_across_cabinets", [](CabDescription* d, CabOptions* o) {
       o->split_size = 45000;
       d->folders.push_back(folder(cab_method_quantum, 17));
       d->folders.push_back(folder(cab_method_quantum, 11));
       d->files.push_back(file("a.txt", text_data(150000, 50)));
       d->files.push_back(file("empty", {}));
       // The noise is larger than the split size of 45000 and hardly compresses, so it must cross
       // a cabinet boundary.
       d->files.push_back(file("noise.bin", random_data(60000, 51)));
       d->files.push_back(file("code.exe", x86_data(70000, 52, 70000), 1));
     }},
    {"lzx_window_15_small_cabinets", [](CabDescription* d, CabOptions* o) {
       // One frame of noise takes about 32768 bytes, so a cabinet has room for a single whole
       // frame and some 3200 bytes for everything else.
       o->split_size = 36000;
       d->folders.push_back(folder(cab_method_lzx, 15, 100000));
       for (int i = 0; i < 6; ++i) d->files.push_back(file("m" + std::to_string(i), random_data(20000, 40 + i)));
     }},
};
  return cases;
}

}  // namespace cabtest
