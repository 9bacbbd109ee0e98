"""The demo: packs the sample package (samples/sample) onto the stub with
pendrel-pack, installs it silently in a throwaway 32-bit Wine prefix, and
tells what happened at each step: what went where under drive_c, the
SharedDLLs counts of its shared files, and what the post-install actions
did (registry values, shortcuts). Then it walks the wizard of the sample
with pages (samples/wizard) with the robot, from Welcome to Finish, with
another install folder typed on the folder page, and keeps a picture of
every page in the build folder."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import packages
import winerig
from robot import run_with_robot

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(SOURCE, "samples", "sample", "package.json")
WIZARD_SAMPLE = os.path.join(SOURCE, "samples", "wizard", "package.json")
# The folder typed on the folder page of the walk.
WALK_FOLDER = "C:\\Demo\\Pendrel Notes"



def whole_exit_code(run):
    """The program's exit code as the robot read it inside Wine (Wine hands
    Linux only its low 8 bits: 3010 arrives as 194)."""
    m = re.search(r"ended with (\d+)", run.robot_out)
    return int(m.group(1)) if m else run.program_rc

def say(text=""):
    print(text, flush=True)


def temp_entries(prefix):
    out = []
    users = prefix.drive_c("users")
    for user in os.listdir(users):
        temp = os.path.join(users, user, "Temp")
        if os.path.isdir(temp):
            out += [os.path.join(root, n) for root, dirs, files in os.walk(temp) for n in dirs + files]
    return sorted(out)


SHARED_DLLS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"
UNINSTALL_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Product"
# What Wine itself changes under drive_c while a program runs.
NOISE = ("users/", "windows/")


def shortcuts_under(root):
    """The shortcut files (.lnk, .url) under root, relative."""
    return sorted(os.path.relpath(os.path.join(here, n), root)
                  for here, _, files in os.walk(root) for n in files
                  if n.lower().endswith((".lnk", ".url")))


def registry_rows(sample):
    """(key, value name) of every value of the sample's registry list, rows
    and keys with their values alike."""
    with open(sample, encoding="utf-8") as f:
        rows = json.load(f).get("lists", {}).get("registry", [])
    return [(r["key"], v["name"]) for r in rows for v in r.get("values", [r])]


def ini_file(sample):
    """The sample's INI file path, below the install folder."""
    with open(sample, encoding="utf-8") as f:
        return json.load(f)["settings"]["ini_file_path"]


def files_under(root):
    """Files and empty folders under root, relative, outside Wine's own folders."""
    out = []
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root)
        rel = "" if rel == "." else rel + "/"
        if rel.startswith(NOISE):
            continue
        out += [rel + n for n in files]
        if not dirs and not files and rel:
            out.append(rel.rstrip("/"))
    return sorted(out)


def loaded_values(output):
    """The loader host's lines, with its "\\" turned back into "\"."""
    values = {}
    for line in output.splitlines():
        key, sep, value = line.rstrip("\r").partition("=")
        if sep:
            values[key] = value.replace("\\\\", "\\")
    return values


# ---- A restart-pending install and its continuation ------------------------

RUN_ONCE = r"HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce"
DEMO_KEY = r"HKLM\Software\PendrelDemo"


def restart_description(work):
    """A package whose one file is held open: its replacement waits for a
    restart, and with it the registry list."""
    payload = os.path.join(work, "restart-payload")
    os.makedirs(payload, exist_ok=True)
    with open(os.path.join(payload, "busy.dll"), "w") as f:
        f.write("new busy.dll")
    return {
        "settings": {"page_count": 0, "payload_source": 0, "destination_folder": "C:\\Demo"},
        "strings": {"product_name": "Pendrel Demo", "caption_ok": "&OK", "caption_cancel": "&Cancel",
                    "caption_restart_now": "Restart &now", "caption_restart_later": "Restart &later"},
        "messages": {"restart_request": {"title": "Restart needed",
                                         "text": "A file in use waits for the restart."}},
        "payload": {"folder": payload, "compression": "mszip", "cabinet_name": "pendrel1.cab"},
        "lists": {"file_list": [{"source": "\\busy.dll", "destination": "<InstallFolder>\\busy.dll"}],
                  "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelDemo", "name": "Continued",
                                "data": "after the restart"}]},
    }


def reg_text(prefix, key, name):
    lines = [line.strip() for line in prefix.reg_query(key, name).stdout.splitlines()]
    found = [line.split(None, 2) for line in lines if line.lower().startswith(name.lower() + " ")]
    return found[0][2] if found and len(found[0]) == 3 else None


def waiting_run(prefix):
    """The RunOnce value of the waiting continuation ("Pendrel-sfx…"): its
    name and command, or (None, None)."""
    for line in prefix.reg_query(RUN_ONCE).stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0].lower().startswith("pendrel"):
            return parts[0], parts[2]
    return None, None


def busy_text(prefix):
    with open(prefix.drive_c("Demo", "busy.dll")) as f:
        return f.read()


def restart_demo(pack, stub, windows, robot, rig, work):
    hold = os.path.join(windows, "tests", "hosts", "hold_file.exe")
    say("5. A restart-pending install: C:\\Demo\\busy.dll is held open by another program ...")
    with winerig.Prefix("win32", rig_dir=rig, name="demo-restart") as prefix:
        os.makedirs(prefix.drive_c("Demo"))
        with open(prefix.drive_c("Demo", "busy.dll"), "w") as f:
            f.write("old busy.dll")
        exe = packages.pack(pack, restart_description(work), stub, work, name="restart-setup")
        release = os.path.join(work, "release")
        holder_out = tempfile.TemporaryFile("w+")
        holder = prefix.start([hold, "C:\\Demo\\busy.dll", prefix.windows_path(release)], stdout=holder_out)
        deadline = time.time() + 20
        while holder_out.seek(0) == 0 and "held" not in holder_out.read() and time.time() < deadline:
            time.sleep(0.05)
        run = run_with_robot(prefix, robot, [exe], """
            wait-window "Restart needed" 20000
            select-radio 11096
            press "&OK"
            exit-code any
        """, timeout=120)
        open(release, "w").close()
        holder.wait(timeout=30)
        value, command = waiting_run(prefix)
        pending = command.split(" -s ")[-1] if command else ""
        say(f"   The robot answered \"Restart later\"; exit code {whole_exit_code(run)} (completed, restart "
            "required). Waiting for the restart:")
        say(f"     RunOnce \"{value}\" = {command}")
        pending_file = prefix.drive_c(*pending[3:].split(chr(92))) if pending else ""
        if pending_file and os.path.exists(pending_file):
            say(f"     the pending-operations file holds {os.path.getsize(pending_file)} bytes "
                "(lists, registry list, 100 program records, settings, string table)")
        say(f"     busy.dll still holds \"{busy_text(prefix)}\"; HKLM\\Software\\PendrelDemo\\Continued: "
            f"{reg_text(prefix, DEMO_KEY, 'Continued') or '(not yet written)'}")
        say("6. The restart (wine wineboot -r): the delayed moves, then the continuation run ...")
        prefix.wine(["wineboot", "-r"], timeout=180)
        time.sleep(2)  # the self-delete batch runs after the continuation has ended
        say(f"     busy.dll now holds \"{busy_text(prefix)}\"; Continued = "
            f"\"{reg_text(prefix, DEMO_KEY, 'Continued')}\"; RunOnce \"{value}\": "
            f"{(reg_text(prefix, RUN_ONCE, value) if value else None) or '(gone)'}")
        copy = command.split(" -s ")[0] if command else ""
        temp = os.path.dirname(prefix.drive_c(*copy[3:].split(chr(92)))) if copy else ""
        left = [n for n in os.listdir(temp) if n.lower().endswith((".exe", ".bat", ".tmp"))] if temp else []
        say(f"     the executable copy, the pending-operations file and the batch: "
            f"{'gone' if not left else 'left: ' + ', '.join(left)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    rig = os.path.join(build, "wine")
    windows = os.path.join(build, "windows")
    stub = os.path.join(windows, "driver", "pendrel-stub.exe")
    # The tools users get: the optimised build of build/bin.
    pack = os.path.join(build, "bin", "pendrel-pack")
    loader_host = os.path.join(windows, "tests", "hosts", "loader_host.exe")
    robot = os.path.join(windows, "tests", "robot", "robot.exe")

    try:
        with tempfile.TemporaryDirectory() as work, \
                winerig.Prefix("win32", rig_dir=rig) as prefix:
            say(f"1. Packing {os.path.relpath(SAMPLE, SOURCE)} onto the stub with pendrel-pack ...")
            # The sample carries the uninstaller built beside the stub.
            uninstaller = os.path.join(os.path.dirname(stub), "pendrel-uninstall.exe")
            exe = packages.pack(pack, SAMPLE, stub, work, name="sample-setup")
            listing = subprocess.run([pack, "--list", exe], capture_output=True, text=True,
                                     check=True).stdout.splitlines()
            files = [line for line in listing if line.startswith("file ")]
            say(f"   sample-setup.exe: {os.path.getsize(exe)} bytes; the stub is "
                f"{os.path.getsize(stub)} bytes, the rest is the setup data cabinet "
                f"(IDR_EXEDATA) and the payload (IDR_CAB1, {len(files)} files).")

            say("2. What the stub loads from it: the loader test host, packed the same way, "
                "runs the stub's loader on itself ...")
            host_exe = packages.pack(pack, SAMPLE, loader_host, work, name="sample-loader",
                                     options=["--uninstaller", uninstaller])
            values = loaded_values(prefix.wine([host_exe], timeout=120).stdout)
            say(f"   unpacked {values.get('setup_data_file')} into the temporary folder, "
                f"load={values.get('load')}: product \"{values.get('slot product_name')}\", "
                f"{values.get('setting page_count')} wizard pages, destination "
                f"\"{values.get('setting destination_folder')}\", icon {values.get('icon')}.")

            say("3. Starting sample-setup.exe in the fresh 32-bit Wine prefix: no wizard pages and "
                "silent_install, so it installs at once ...")
            before = temp_entries(prefix)
            drive_c_before = set(files_under(prefix.drive_c()))
            links_before = set(shortcuts_under(prefix.drive_c()))
            result = prefix.wine([exe, "-log", "C:\\sample-setup.log"], timeout=120)
            after = temp_entries(prefix)
            say(f"   It ended with exit code {result.returncode}"
                + (" (completed: files installed, actions done; docs/exit-codes.md lists the codes)."
                   if result.returncode == 1 else "."))
            with open(prefix.drive_c("sample-setup.log"), encoding="cp1252", newline="") as f:
                log = f.read().split("\r\n")[:-1]
            say(f"   Its run log (-log C:\\sample-setup.log, {len(log)} lines), the file rows and the end:")
            for line in log:
                if line[13:].startswith(("file ", "  ", "exit code")):
                    say(f"     {line}")
            installed = [p for p in files_under(prefix.drive_c()) if p not in drive_c_before]
            say(f"   New under drive_c ({len(installed)} entries):")
            for path in installed:
                full = prefix.drive_c(path)
                size = "folder" if os.path.isdir(full) else f"{os.path.getsize(full)} bytes"
                say(f"     C:\\{path.replace('/', chr(92))}  ({size})")
            say("   SharedDLLs counts (wine reg query):")
            query = prefix.reg_query(SHARED_DLLS).stdout
            counts = [line.strip() for line in query.splitlines() if "REG_DWORD" in line]
            for line in counts or ["(none)"]:
                say(f"     {line}")
            say("   Then the post-install actions: the registry list (wine reg query) ...")
            for key, name in registry_rows(SAMPLE):
                lines = prefix.reg_query(key, name).stdout.splitlines()
                found = [line.strip() for line in lines if line.strip().startswith(name)]
                say(f"     {key}\\{name}: {found[0] if found else '(not found)'}")
            say("   ... with the product's entry among the installed programs, which Wine's "
                "uninstaller --list shows:")
            for line in prefix.wine(["uninstaller", "--list"], timeout=60).stdout.splitlines():
                if "Sample Product" in line:
                    say(f"     {line.strip()}")
            entry = prefix.reg_query(UNINSTALL_KEY).stdout.splitlines()
            for line in entry:
                if "REG_" in line:
                    say(f"     {line.strip()}")
            links = [p for p in shortcuts_under(prefix.drive_c()) if p not in links_before]
            say(f"   ... and the shortcuts ({len(links)}):")
            for path in links:
                say(f"     C:\\{path.replace('/', chr(92))}")
            ini = ini_file(SAMPLE).replace("<InstallFolder>", values.get("setting destination_folder", "")
                                           .replace("<ProgramFiles>", "C:\\Program Files"))
            say(f"   ... and the INI entries, in {ini}:")
            ini_path = prefix.drive_c(*ini[3:].split("\\"))
            if os.path.isfile(ini_path):
                with open(ini_path, encoding="cp1252", newline="") as f:
                    for line in f.read().splitlines():
                        say(f"     {line}")
            else:
                say("     (not written)")
            say("   " + ("The temporary folder is as it was before (run folder, setup data and "
                       "joined cabinet removed)." if after == before else
                       f"Left in the temporary folder: {sorted(set(after) - set(before))}"))
            uninstall_sample(prefix, drive_c_before, links_before)

            say("4. The same package marked 64-bit (is_64bit_package), in the 32-bit prefix ...")
            marked = os.path.join(work, "marked.json")
            with open(SAMPLE, encoding="utf-8") as f:
                description = json.load(f)
            description["settings"]["is_64bit_package"] = 1
            with open(marked, "w", encoding="utf-8") as f:
                json.dump(description, f)
            for name in ("payload",):
                os.symlink(os.path.join(os.path.dirname(SAMPLE), name), os.path.join(work, name))
            exe64 = packages.pack(pack, marked, stub, work, name="sample-64bit")
            run = run_with_robot(prefix, robot, [exe64], """
                wait-window "Error" 20000
                read-text 65535
                press "OK"
                exit-code any
            """)
            shown = [line.strip() for line in run.robot_out.splitlines() if "65535" in line]
            say(f"   It showed message 17 ({shown[-1] if shown else 'no text read'}); the robot "
                f"pressed OK; exit code {whole_exit_code(run)}.")
            restart_demo(pack, stub, windows, robot, rig, work)
            walk_wizard(prefix, pack, stub, robot, work, os.path.join(build, "demo-wizard"))
    finally:
        winerig.teardown(rig)
    return 0


def uninstall_sample(prefix, drive_c_before, links_before):
    """Removes the sample with its own uninstaller, as its entry's
    QuietUninstallString starts it, and shows what is left."""
    quiet = reg_text(prefix, UNINSTALL_KEY, "QuietUninstallString") or ""
    say(f"   Then the sample's uninstaller, started quietly as the entry's QuietUninstallString says "
        f"({quiet}) ...")
    program = quiet.rsplit(" /S", 1)[0].strip('"')
    result = prefix.wine([program, "/S", "-log", "C:\\sample-uninstall.log"], timeout=120)
    with open(prefix.drive_c("sample-uninstall.log"), encoding="cp1252", newline="") as f:
        log = f.read().split("\r\n")[:-1]
    os.remove(prefix.drive_c("sample-uninstall.log"))
    # Its own files go by a batch file that runs after it has ended.
    batch = next((line.split(": ", 1)[1] for line in log if "own files removed after the end: " in line), None)
    deadline = time.time() + 30
    while batch and os.path.exists(prefix.drive_c(*batch[3:].split("\\"))) and time.time() < deadline:
        time.sleep(0.1)
    say(f"   It ended with exit code {result.returncode}"
        + (" (removed)." if result.returncode == 0 else "."))
    kept = [line[13:].strip() for line in log if " kept" in line[13:]]
    say(f"   What it reports kept ({len(kept)}):")
    for line in kept or ["(nothing)"]:
        say(f"     {line}")
    left = [p for p in files_under(prefix.drive_c()) if p not in drive_c_before and p != "sample-setup.log"]
    say(f"   Left under drive_c of what the install made ({len(left)} entries, the run log aside):")
    for path in left or ["(nothing)"]:
        say(f"     C:\\{path.replace('/', chr(92))}" if left else f"     {path}")
    entry = prefix.reg_query(UNINSTALL_KEY).returncode == 0
    say("   The Add/Remove Programs entry is " + ("still there." if entry else "gone; ")
        + ("Wine's uninstaller --list still shows it." if any(
            "Sample Product" in line for line in prefix.wine(["uninstaller", "--list"], timeout=60).stdout.splitlines())
           else "Wine's uninstaller --list no longer shows it."))
    links = [p for p in shortcuts_under(prefix.drive_c()) if p not in links_before]
    say(f"   Shortcuts left: {len(links)}" + "".join(f"\n     C:\\{p.replace('/', chr(92))}" for p in links))


EXAMPLES = 2000  # example notes added for the walk, so that its progress page shows the bar under way


def with_examples(work):
    """A copy of the wizard sample (in work) whose payload has EXAMPLES more
    small files; returns the copy's description."""
    sample = os.path.dirname(WIZARD_SAMPLE)
    copy = os.path.join(work, "wizard-sample")
    shutil.copytree(sample, copy)
    os.makedirs(os.path.join(copy, "payload", "examples"))
    with open(WIZARD_SAMPLE, encoding="utf-8") as f:
        description = json.load(f)
    for i in range(EXAMPLES):
        with open(os.path.join(copy, "payload", "examples", f"note-{i:03}.txt"), "w") as f:
            f.write(f"Example note {i}\n" * 40)
        description["lists"]["file_list"].append(
            {"source": f"\\examples\\note-{i:03}.txt", "destination": f"<InstallFolder>\\examples\\note-{i:03}.txt"})
    path = os.path.join(copy, "package.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(description, f, indent=1)
    return path


def walk_wizard(prefix, pack, stub, robot, work, shots):
    """Step 5: the sample with pages, walked page by page by the robot."""
    say(f"7. Packing {os.path.relpath(WIZARD_SAMPLE, SOURCE)} (a wizard of eight pages) and walking it "
        "with the robot, from Welcome to Finish ...")
    exe = packages.pack(pack, with_examples(work), stub, work, name="wizard-setup")
    os.makedirs(shots, exist_ok=True)
    with open(WIZARD_SAMPLE, encoding="utf-8") as f:
        pages = [p["title"] for p in json.load(f)["pages"]]
    steps = ["wait-window Welcome 20000"]
    pictures = []
    for index, title in enumerate(pages):
        name = f"{index + 1:02}-{title.lower().replace(' ', '-')}"
        pictures.append(name)
        picture = f'"{prefix.windows_path(os.path.join(shots, name + ".bmp"))}"'
        if title == "Setup Progress":
            # It shows only while the files go in, and then goes on by
            # itself: the robot takes its picture as soon as it has painted.
            steps.append(f"screenshot-page {index} {picture} 60000")
            continue
        steps.append(f"wait-page {index} 60000")
        if title == "Choose Setup Folder":
            steps.append(f'set-text 11008 "{WALK_FOLDER}"')
        steps.append("sleep 300")
        steps.append(f"screenshot {picture}")
        steps.append("sheet-button finish" if index == len(pages) - 1 else "sheet-button next")
    steps.append("exit-code any 30000")
    links_before = set(shortcuts_under(prefix.drive_c()))
    run = run_with_robot(prefix, robot, [exe], "\n".join(steps), timeout=180)
    if run.robot_rc != 0:
        say("   The walk stopped:\n" + run.report())
        return
    say(f"   The robot went through {len(pages)} pages and pressed Finish; exit code {whole_exit_code(run)}.")
    converted = []
    for name in pictures:
        bmp = os.path.join(shots, name + ".bmp")
        png = os.path.join(shots, name + ".png")
        if subprocess.run(["convert", bmp, png], capture_output=True).returncode == 0:
            os.remove(bmp)
            converted.append(png)
        else:
            converted.append(bmp)
    say(f"   A picture of every page is in {shots}:")
    for path in converted:
        say(f"     {os.path.basename(path)}")
    target = prefix.drive_c(*WALK_FOLDER.split("\\")[1:])
    say(f"   Installed into the folder typed on the folder page, {WALK_FOLDER}:")
    listed = files_under(target)
    examples = [p for p in listed if p.startswith("examples/")]
    for path in [p for p in listed if p not in examples]:
        say(f"     {WALK_FOLDER}\\{path.replace('/', chr(92))}  ({os.path.getsize(os.path.join(target, path))} bytes)")
    say(f"     {WALK_FOLDER}\\examples\\  ({len(examples)} example notes)")
    links = [p for p in shortcuts_under(prefix.drive_c()) if p not in links_before]
    say(f"   Shortcuts made ({len(links)}):")
    for path in links:
        say(f"     C:\\{path.replace('/', chr(92))}")


if __name__ == "__main__":
    sys.exit(main())
