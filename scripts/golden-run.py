#!/usr/bin/env python3
"""Golden run of the simulated registrar through its driver.

For every model version the simulator has, a seeded random batch of driver calls (every operation
tarvik-call lists, with plausible and wild arguments, by-reference outputs included, and whole receipts
among them) runs through `tarvik-call --batch -` on a new, empty data directory. The calls with their
results go to OUT/<version>.txt, the printed tape to OUT/<version>.tape.txt. Two runs of the same
build and seed give the same files byte for byte; comparing the folders of two builds (diff -r) shows
whether a change altered what the device does.

    scripts/golden-run.py BUILD_DIR OUT_DIR [SEED]

The computer's clock stands still at a fixed date and time for the driver (libfaketime, Debian's
`faketime`; the time zone UTC), so the device's clock moves only by SetDate and SetTime and the results
do not depend on how fast the machine runs them. The temporary folder's name is written as $TMP.
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile

VERSIONS = ["1.0", "2.1", "3.1", "4.2", "4.3", "5.1", "6.1", "7.0"]
CALLS = 3000
CLOCK = "2026-03-02 10:00:00"  # the computer's clock, standing still, for every version (UTC)
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
PASSWORD = "482605"

PREAMBLE = [
    "SetPassword s:" + PASSWORD,
    "SetStartupOpt i4:1 i4:1",
    "SetStartupOpt i4:101 i4:1",
    "InitDevice",
]

NAMES = ["Хлеб", "Молоко 3,2%", "Сыр \"Российский\"", "", "x" * 60, "Товар\nс переводом", "Tab\there",
         "12345", "Кофе", "  пробелы  ", "Ё" * 30, "\u202eобратно", "Пиво 0,5 л"]
CLERKS = ["Кассир", "Иванов И.И.", "", "К" * 40, "Петров\r\n", "1"]
TEXTS = ["Спасибо за покупку!", "", "Строка " * 10, "ИТОГО", "\x1b[1m", "abc", "Заказ №5", "€ $ ¥"]
QUANT_TEXTS = ["1", "1,5", "1.5", "0", "-1", "abc", "", "2", "1000", "0,001", "1e3", "999999999"]
WILD_INTS = [0, -1, 1, 2, 3, 7, 9, 10, 99, 100, 255, 1000, 65535, 2147483647, -2147483648, 999999999]
DATES = ["2026-03-01T00:00:00", "2026-03-02T00:00:00", "2026-02-01T00:00:00", "2025-12-31T00:00:00",
         "2026-03-10T00:00:00", "1899-12-30T00:00:00"]
FILES = ["img1.bmp", "img2.bmp", "missing.bmp", "", "notabmp.txt"]


def list_operations(call):
    out = subprocess.run([call, "--list"], check=True, capture_output=True, text=True).stdout
    ops = []
    for line in out.splitlines():
        line = line.split("  #", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        args = []
        for token in parts[1:]:
            by_ref = token.startswith("&")
            kind, _, hint = token.lstrip("&").partition(":")
            args.append((kind, hint, by_ref))
        ops.append((parts[0], args))
    return ops


def quote(text):
    out = []
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif ord(ch) < 32 or ord(ch) == 127:
            out.append("\\x%02X" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def plausible_int(rng, op, hint):
    if hint in ("количество",):
        return rng.choice([1000, 2000, 500, 1500, 1, 10000])
    if hint in ("цена", "сумма"):
        return rng.choice([100, 1000, 5000, 12345, 99, 50000, 1])
    if hint == "налог":
        return rng.randint(0, 4)
    if hint == "отдел":
        return rng.randint(0, 16)
    if hint == "тип" and op == "StartDocument":
        return rng.randint(1, 9)
    if hint == "тип_оплаты":
        return rng.randint(1, 4)
    if hint == "процент":
        return rng.choice([5, 10, -10, 50, 100, -100])
    if hint == "отчет":
        return rng.randint(0, 12)
    if hint in ("параметр",):
        # The device's own speed (101) would leave every later InitDevice refused: SetStartupOpt only.
        return rng.randint(0, 60) if op != "SetStartupOpt" or rng.random() < 0.5 else 101
    if hint == "значение":
        return rng.randint(0, 3)
    if hint == "номер" and op in ("GetDeviceInfo", "GetDocInfo"):
        return rng.choice(list(range(0, 50)) + [101, 102, 103, 201, 202])
    if hint == "номер" and op == "GetDoubleDeviceInfo":
        return rng.choice(list(range(300, 357)) + list(range(400, 457)))
    if hint == "номер" and op == "GetTextDeviceInfo":
        return rng.choice(list(range(18, 40)) + [1042, 1080, 1201, 1207, 1322, -1, -2])
    if hint == "идентификатор":
        return rng.choice([1049, 1033, 1031])
    if hint in ("код",):
        return rng.randint(0, 45) if rng.random() < 0.8 else rng.randint(1200, 1245)
    if hint == "год":
        return rng.choice([26, 2026, 25, 27])
    if hint == "секунды":
        return rng.randint(0, 59)
    return rng.randint(0, 10)


def plausible_text(rng, op, hint):
    if op == "SetPassword":
        return PASSWORD
    if hint == "кассир":
        return rng.choice(CLERKS)
    if hint == "название":
        return rng.choice(NAMES)
    if hint == "количество":
        return rng.choice(QUANT_TEXTS)
    if hint.startswith("файл"):
        if op == "SetLogFile":
            return rng.choice(["hl.log", "ll.log", "", "sub/none.log"])
        return rng.choice(FILES)
    if hint == "день":
        return rng.choice(["1", "2", "3", "15", "31", "0", "x"])
    if hint == "месяц":
        return rng.choice(["3", "03", "4", "12", "13"])
    if hint == "часы":
        return rng.choice(["10", "11", "0", "22", "24", "x"])
    if hint == "минуты":
        return rng.choice(["0", "30", "59", "60"])
    if hint == "карта":
        return rng.choice(["", "4276 1234 5678 9012", "1234"])
    if hint == "описание":
        return rng.choice(["a000", "A100", "ab00", "", "zz"])
    if hint == "маска":
        return rng.choice(["", "00112233", "ABCD", "1" * 40])
    if hint == "код" and op == "ProgramBarCode":
        return rng.choice(["4601234567893", "12345", "ABC-123", "", "0"])
    return rng.choice(TEXTS + NAMES)


def argument(rng, op, arg):
    kind, hint, by_ref = arg
    if by_ref:
        return "&" + {"s": "s:", "i4": "i4:0", "i2": "i2:0", "r8": "r8:0"}.get(kind, kind + ":")
    wild = rng.random() < 0.12
    if rng.random() < 0.004:
        # A value of another type: the driver coerces it or refuses the call.
        return rng.choice(["s:abc", "r8:1.5", "b:true", "s:12", "i4:7", "dt:2026-03-02T00:00:00"])
    if kind in ("i4", "i2"):
        v = rng.choice(WILD_INTS) if wild else plausible_int(rng, op, hint)
        if kind == "i2":
            v = max(-32768, min(32767, v))
        return "%s:%d" % (kind, v)
    if kind == "r8":
        v = rng.choice([0.0, -1.0, 1e12, 0.5, 3.333]) if wild else rng.choice([1000.0, 5000.0, 100000.0, 12345.0, 1.0])
        return "r8:%r" % v
    if kind == "dt":
        return "dt:" + rng.choice(DATES)
    if kind == "b":
        return "b:" + rng.choice(["true", "false"])
    text = rng.choice(TEXTS + NAMES + QUANT_TEXTS) if wild else plausible_text(rng, op, hint)
    return "s:" + quote(text)


def receipt(rng):
    kind = rng.choice([1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9])
    lines = []
    if rng.random() < 0.6:
        # Leave whatever the calls before left open.
        lines += ["ResetError", "ResetPayInfo", "CancelDocument"]
    lines += ["StartSession s:Кассир i4:1", "StartDocument i4:%d i2:%d s:\"\" s:Кассир" % (kind, rng.randint(0, 3))]
    op = "ItemPurchase" if kind in (8, 9) else "Item"
    for _ in range(rng.randint(1, 6)):
        if op == "Item":
            lines.append("Item i4:%d i4:%d s:%s i4:%d" % (
                rng.choice([1000, 2000, 1500]), rng.choice([100, 2500, 9999]), quote(rng.choice(NAMES)),
                rng.randint(0, 4)))
        else:
            lines.append("ItemPurchase i4:1000 i4:%d s:%s i4:1" % (rng.choice([100, 2500]), quote(rng.choice(NAMES))))
        if rng.random() < 0.2:
            lines.append("PercentCorrection i4:%d" % rng.choice([5, -5, 10]))
    if kind in (4, 5):
        lines.append("Tender2 r8:%d i4:1 s:\"\" s:\"\"" % rng.choice([1000, 5000]))
    elif kind in (3, 7):
        lines.append("TextLine s:%s" % quote(rng.choice(TEXTS)))
    else:
        lines.append("PrintResult")
        lines.append("Tender2 r8:%d i4:%d s:\"\" s:\"\"" % (rng.choice([100000, 5000, 1]), rng.choice([1, 1, 2])))
    lines.append("GetDocInfo i2:%d" % rng.randint(1, 15))
    lines.append("EndDocument")
    if rng.random() < 0.1:
        lines.append("PrintReport i4:%d" % rng.choice([2, 3]))
    return lines


def generate(rng, ops):
    lines = list(PREAMBLE)
    while len(lines) < CALLS:
        r = rng.random()
        if r < 0.15:
            lines.extend(receipt(rng))
        elif r < 0.17:
            lines.extend(PREAMBLE)
        else:
            op, args = rng.choice(ops)
            if op == "DeinitDevice" and rng.random() < 0.7:
                continue
            lines.append(" ".join([op] + [argument(rng, op, a) for a in args]))
    return lines


def bmp(path, width, height):
    # A 1-bit picture: a header, a two-colour palette and rows padded to four bytes.
    row = ((width + 31) // 32) * 4
    pixels = bytearray()
    for y in range(height):
        pixels += bytes((0xAA if (y // 4) % 2 else 0x55) for _ in range(row))
    header_size = 14 + 40 + 8
    data = bytearray(b"BM")
    data += (header_size + len(pixels)).to_bytes(4, "little") + b"\0\0\0\0" + header_size.to_bytes(4, "little")
    data += (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
    data += (1).to_bytes(2, "little") + (1).to_bytes(2, "little") + b"\0" * 4
    data += len(pixels).to_bytes(4, "little") + b"\0" * 16
    data += b"\0\0\0\0" + b"\xff\xff\xff\0" + pixels
    with open(path, "wb") as f:
        f.write(data)


def registry_file(path, version, data_dir):
    major, minor = version.split(".")
    text = ("Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\QRM\\Tarvik Simulator]\n"
            '"MajorVersion"=dword:%08x\n'
            '"MinorVersion"=dword:%08x\n'
            '"DataDirectory"="%s"\n'
            '"Synchronous"=dword:00000001\n') % (int(major), int(minor), data_dir.replace("\\", "\\\\"))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def mask(text, tmp):
    return text.replace(tmp, "$TMP")


def tool(build, name):
    """A command-line tool of the build (tools/; drvtest/driver in builds made before it moved there)."""
    for folder in (("tools",), ("drvtest", "driver")):
        path = os.path.join(build, *folder, name)
        if os.path.exists(path):
            return path
    return os.path.join(build, "tools", name)


def run_version(build, out_dir, version, seed, ops):
    call = tool(build, "tarvik-call")
    regsvr = tool(build, "tarvik-regsvr")
    module = os.path.abspath(os.path.join(build, "simulator", "libtarvik-simulator.so"))
    rng = random.Random("%s/%s" % (seed, version))
    lines = generate(rng, ops)
    tmp = tempfile.mkdtemp(prefix="golden-")
    try:
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=os.path.join(tmp, "config"), XDG_DATA_HOME=os.path.join(tmp, "data"),
                   XDG_STATE_HOME=os.path.join(tmp, "state"), TZ="UTC", LC_ALL="C.UTF-8", LANG="C.UTF-8",
                   QT_QPA_PLATFORM="offscreen", LD_PRELOAD=FAKETIME, FAKETIME=CLOCK,
                   FAKETIME_DONT_FAKE_MONOTONIC="1", ASAN_OPTIONS="verify_asan_link_order=0")
        env.pop("TARVIK_PASSWORD", None)
        work = os.path.join(tmp, "work")
        data_dir = os.path.join(tmp, "device")
        os.makedirs(work)
        bmp(os.path.join(work, "img1.bmp"), 64, 32)
        bmp(os.path.join(work, "img2.bmp"), 200, 80)
        with open(os.path.join(work, "notabmp.txt"), "w") as f:
            f.write("not a picture\n")
        subprocess.run([regsvr, "register", module], env=env, check=True, capture_output=True)
        reg = os.path.join(tmp, "config", "tarvik", "registry", "HKEY_CURRENT_USER.reg")
        registry_file(reg, version, data_dir)

        result = []
        pending = lines
        while pending:
            proc = subprocess.run([call, "--batch", "-"], input="\n".join(pending) + "\n", env=env, cwd=work,
                                  capture_output=True, text=True)
            printed = [l for l in proc.stdout.splitlines() if l]
            result.extend(printed)
            if proc.returncode in (0, 3, 4) and len(printed) >= len(pending):
                break
            if proc.returncode != 1 or not printed:
                result.append("# tarvik-call ended with %d: %s" % (proc.returncode, proc.stderr.strip()))
                break
            # A dispatch failure ends a batch: the rest goes on in a new driver, logged on again.
            result.append("# a new driver")
            pending = PREAMBLE + pending[len(printed):]
        masked = [mask(line, tmp) for line in result]
        with open(os.path.join(out_dir, version + ".txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(masked) + "\n")
        tape = os.path.join(data_dir, "tape.txt")
        text = open(tape, encoding="utf-8", errors="replace").read() if os.path.exists(tape) else ""
        with open(os.path.join(out_dir, version + ".tape.txt"), "w", encoding="utf-8") as f:
            f.write(mask(text, tmp))
        return len(lines), len(result)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__.strip().splitlines()[0])
        print("usage: scripts/golden-run.py BUILD_DIR OUT_DIR [SEED]")
        return 2
    build, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    seed = sys.argv[3] if len(sys.argv) == 4 else "1"
    if not os.path.exists(FAKETIME):
        print("golden-run: %s is missing (apt install faketime)" % FAKETIME, file=sys.stderr)
        return 2
    os.makedirs(out_dir, exist_ok=True)
    ops = list_operations(tool(build, "tarvik-call"))
    for version in VERSIONS:
        sent, got = run_version(build, out_dir, version, seed, ops)
        print("%s: %d calls, %d lines" % (version, sent, got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
