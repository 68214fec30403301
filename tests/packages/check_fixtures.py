"""The package fixtures are INI text as a device's text mode reads it:
configparser must read every one up to its 0x1A byte."""
import configparser
import pathlib
import sys

folder = pathlib.Path(sys.argv[1])
fixtures = sorted(folder.glob("*.dat"))
if not fixtures:
    sys.exit(f"no fixtures in {folder}")
for path in fixtures:
    text = path.read_bytes().split(b"\x1a", 1)[0].decode("cp1252")
    parser = configparser.RawConfigParser(strict=True, delimiters=("=",))
    parser.optionxform = str
    parser.read_string(text, source=path.name)
    if not parser.sections():
        sys.exit(f"{path.name}: no sections")
    print(f"{path.name}: {', '.join(parser.sections())}")
