"""Writes the QV code table, Resource/CodeConvert/QVtoGBK.dat.

Our QV-coded face family holds each GB 2312 character at its own GB 2312 code, so every QV
code of the table is the GBK code of the same character. Characters outside GB 2312 have no
QV code: the font engine then draws them with a default face. ASCII reaches the family
through its full-width GB forms, as the converter looks them up.

Records are 12 bytes, ascending by QV code: "QQQQ\tGGGG\t\r\n".
"""
import os
import sys


def gb2312_codes():
    for lead in range(0xA1, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            yield lead << 8 | trail


def main(out):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    rows = "".join("%04X\t%04X\t\r\n" % (code, code) for code in gb2312_codes())
    tmp = out + ".tmp"
    with open(tmp, "w", newline="") as f:
        f.write(rows)
    os.replace(tmp, out)


if __name__ == "__main__":
    main(sys.argv[1])
