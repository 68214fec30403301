#!/usr/bin/env python3
"""Writes ENUTermCfg.xml, Drovel's English item catalogue, from the client's
field tables (client/config/terminal_config.cpp and device_config.cpp), so
that every setting the client reads from a table has an item with the
client's own default. Items for the records the client decodes by its own
steps are listed below. Run from the repository's top folder:
    python3 desktop/cfgmanager/catalogue/make_catalogue.py
"""
import re
import sys
from xml.sax.saxutils import escape, quoteattr

from help_texts import SCAN_FOLDERS, STRIP_COUNTS, help_for

HERE = 'desktop/cfgmanager/catalogue/'
TABLES = [
    ('client/config/terminal_config.cpp', 'kGeneralFields', 0, '', 'General'),
    ('client/config/device_config.cpp', 'kVthpFields', 4, 'VT,HP', 'VT and HP'),
    ('client/config/device_config.cpp', 'kComFields', 5, '', 'Serial port'),
    ('client/config/device_config.cpp', 'kRfidFields', 6, '', 'RFID reader'),
    ('client/config/device_config.cpp', 'kSshFields', 7, 'SSH', 'Secure shell'),
    ('client/config/device_config.cpp', 'kWebFields', 8, 'WEB', 'Web'),
    ('client/config/device_config.cpp', 'kNetworkFields', 9, '', 'Network'),
]
# Client field kind -> (item type, how a stored default reads back).
BYTE, WORD, DWORD, STRING, STRINGZ, BYTEONE, BINARY = 1, 2, 3, 4, 5, 8, 0
ROW = re.compile(r'^\s*(\w+)\((\d+),\s*(CFG_\w+),\s*(\w+)(?:,\s*(.*?))?\),?\s*(?://.*)?$')
# Stands in an item's text for its tree path until every item's is known.
PATH = '\x00path\x00'
TEXT_LENGTH = re.compile(r'^\s*\w+\((\d+),\s*(\w+),\s*(".*")\),?\s*$')


def words(name):
    spaced = re.sub(r'(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Za-z])(?=[0-9])', ' ', name)
    parts = spaced.split(' ')
    return ' '.join([parts[0]] + [p if p.isupper() and len(p) > 1 else p.lower() for p in parts[1:]])


def c_text(literal):
    body = literal[1:-1]
    return body.encode().decode('unicode_escape')


def c_number(text):
    text = text.strip()
    return int(text, 16) if text.lower().startswith('0x') else int(text)


def rows(path, table):
    source = open(path).read()
    start = source.index('ConfigField %s[] = {' % table)
    end = source.index('};', start)
    for line in source[start:end].splitlines()[1:]:
        m = TEXT_LENGTH.match(line)
        if m and 'TEXT_LENGTH' in line:
            yield int(m.group(1)), 'CFG_TEXT_LENGTH', m.group(2), c_text(m.group(3)), False
            continue
        m = ROW.match(line)
        if not m:
            continue
        macro, sub, kind, field, default = m.groups()
        kept = macro == 'KEPT'
        if kind.startswith('CFG_TEXT'):
            yield int(sub), kind, field, c_text(default) if default else '', kept
        else:
            yield int(sub), kind, field, None if kept or default is None else c_number(default), kept


def item(command, sub, kind, field, default, kept, scope, folder, order):
    if kind in ('CFG_U8', 'CFG_U8_TO_U16', 'CFG_U8_TO_U32', 'CFG_U8_NOT'):
        kind_type = BYTE
    elif kind == 'CFG_U16':
        kind_type = WORD
    elif kind == 'CFG_U32':
        kind_type = DWORD
    elif kind == 'CFG_U8_MINUS_1':
        kind_type = BYTE  # the client keeps the stored byte minus 1
    elif kind == 'CFG_U16_HIGH_FIRST':
        kind_type = BINARY
    elif kind == 'CFG_TEXT_LENGTH':
        kind_type = STRING
    else:
        kind_type = STRINGZ
    shown = ''
    if kept or default is None:
        shown = ''
    elif kind_type in (STRING, STRINGZ):
        shown = ''.join(c if 0x20 <= ord(c) < 0x7F and c != '\\' else ('\\\\' if c == '\\' else '\\%02X' % ord(c))
                        for c in default)
    elif kind == 'CFG_U8_MINUS_1':
        # A client default of -1 (stored byte 0) lies outside 1-255: no
        # default is shown, and the client keeps its own.
        shown = str(default + 1) if default + 1 >= 1 else ''
    elif kind == 'CFG_U8_NOT':
        shown = '1' if default == 0 else '0'
    elif kind_type == BINARY:
        shown = '%04X' % default
    else:
        shown = str(default)
    name = help_for(command, sub)[0] or words(field)
    written = help_for(command, sub)[1]
    if not written:
        sys.exit('no help for item %d:%d (%s)' % (command, sub, name))
    lines = [written]
    if kept:
        lines.append('The client sets this value itself while it runs; a stored value is what it starts with.')
    if kind == 'CFG_U8_MINUS_1':
        lines.append('Counted from 1; 0 is not a valid value.')
    if kind == 'CFG_U8_NOT':
        lines.append('0 switches it on, any other value off.')
    if kind_type in (STRING, STRINGZ):
        lines.append('A backslash and two hex digits stand for a character that cannot be typed.')
    low, high = (1, 255) if kind == 'CFG_U8_MINUS_1' else (0, 0)
    out = ['\t<item command="%d" subcommand="%d" type="%d" scope=%s max="%d" min="%d" order="%d" multiple="0" '
           'hidden="0" required="0" default=%s>' % (command, sub, kind_type, quoteattr(scope), high, low, order,
                                                     quoteattr(shown))]
    out.append('\t\t<name>%s</name>' % escape(name))
    out.append(PATH)
    out.append('\t\t<prompt>Enter the value:</prompt>')
    out.append('\t\t<help>\n\t\t\t<title>%s</title>' % escape(name))
    for i, line in enumerate(lines):
        out.append('\t\t\t<body%d>%s</body%d>' % (i, escape(line), i))
    if shown:
        out.append('\t\t\t<default>%s</default>' % escape(shown))
    out.append('\t\t</help>\n\t</item>')
    return folder, name, None, '\n'.join(out)


# (command, subcommand) pairs the client decodes by its own steps rather
# than from a field table, found by offering each pair to the client's
# reader; each gets an item whose value is entered as hex bytes. Commands 1
# and 10 carry scanner runs (the subcommand is the run's first byte) and
# are left to the scanner setup.
OWN_STEPS = {
    0: [0, 5, 31, 40, 41] + list(range(47, 77)) + [92, 116, 124, 128, 130, 131, 143, 144, 145, 146, 153, 154, 155] +
       list(range(168, 180)) + [185, 186, 187, 189, 198, 199, 200, 201, 202, 205, 206, 207, 208, 211, 212, 214, 215,
                                216, 226, 228, 233],
    3: list(range(0, 108)) + list(range(150, 230)),
    4: [0, 6, 9, 20, 35, 37],
    5: [14],
    6: [2, 3, 16],
    8: [12, 22, 24],
    9: [1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 30, 32, 36, 37, 57, 60, 61, 70, 171, 172, 173, 174],
}
FOLDERS = {0: 'General', 3: 'Scanning texts', 4: 'VT and HP', 5: 'Serial port', 6: 'RFID reader', 8: 'Web',
           9: 'Network'}
SCOPES = {4: 'VT,HP', 8: 'WEB'}


def own_step_item(command, sub, order):
    # Strip counts are one byte each; the scan texts are typed as text; the
    # rest are entered as the record's bytes.
    family_name, body = help_for(command, sub)
    if (command, sub) in STRIP_COUNTS:
        kind_type = BYTE
    elif command == 3:
        kind_type = STRING
    else:
        kind_type = BINARY
    name = family_name or 'Setting %d:%d' % (command, sub)
    if not body:
        sys.exit('no help for item %d:%d' % (command, sub))
    if kind_type == BINARY:
        body += ' Enter the bytes as hex digits.'
    folder, sub_folder = FOLDERS[command], None
    if (command, sub) in SCAN_FOLDERS:
        folder, sub_folder = FOLDERS[3], SCAN_FOLDERS[(command, sub)]
    return folder, name, sub_folder, (
        '\t<item command="%d" subcommand="%d" type="%d" scope=%s max="0" min="0" order="%d" multiple="0" '
        'hidden="0" required="0" default="">\n\t\t<name>%s</name>\n%s\n\t\t<prompt>Enter the value:</prompt>\n'
        '\t\t<help>\n\t\t\t<title>%s</title>\n\t\t\t<body0>%s</body0>\n\t\t</help>\n\t</item>' %
        (command, sub, kind_type, quoteattr(SCOPES.get(command, '')), order, escape(name), PATH, escape(name),
         escape(body)))


# The word that begins the names of a folder's own settings ("Com data
# mode" in "Serial port"): a sub-folder of that name would only repeat it.
FAMILY_WORDS = {'General': 'general', 'VT and HP': 'vt', 'Serial port': 'com', 'RFID reader': 'rfid',
                'Secure shell': 'ssh', 'Web': 'web', 'Network': 'network'}
# Settings sharing their leading words get a sub-folder named by those
# words when there are at least this many of them in one folder; the others
# sit in the folder itself, so no sub-folder is a stray word of one or two
# names.
SUB_FOLDER_LEAST = 4


def sub_folders(entries):
    groups = {}
    for folder, name, fixed, _ in entries:
        if fixed is None:
            groups.setdefault((folder, name.split()[0].lower()), []).append(name.split())
    named = {}
    for (folder, first), names in groups.items():
        if len(names) < SUB_FOLDER_LEAST or first == FAMILY_WORDS.get(folder):
            continue
        shared = 1
        while all(len(n) > shared + 1 and n[shared].lower() == names[0][shared].lower() for n in names):
            shared += 1
        leading = ' '.join(names[0][:shared])
        named[(folder, first)] = leading[0].upper() + leading[1:]
    return named


def path_xml(parts):
    return '\t\t<path>\n%s\n\t\t</path>' % '\n'.join(
        '\t\t\t<path%d>%s</path%d>' % (i, escape(part), i) for i, part in enumerate(parts))


def main():
    entries = []
    items = []
    order = 0
    for path, table, command, scope, folder in TABLES:
        for sub, kind, field, default, kept in rows(path, table):
            order += 10
            entries.append(item(command, sub, kind, field, default, kept, scope, folder, order))
    for command, subs in OWN_STEPS.items():
        for sub in subs:
            order += 10
            entries.append(own_step_item(command, sub, order))
    named = sub_folders(entries)
    for folder, name, fixed, text in entries:
        sub_folder = fixed or named.get((folder, name.split()[0].lower()))
        items.append(text.replace(PATH, path_xml([folder] + ([sub_folder] if sub_folder else []))))
    translations = open(HERE + 'translations.xml').read().rstrip('\n')
    text = ('\ufeff<?xml version="1.0" encoding="UTF-8"?>\n<ConfigurationManager>\n' + translations + '\n' +
            '\n'.join(items) + '\n</ConfigurationManager>\n')
    open(HERE + 'ENUTermCfg.xml', 'w', encoding='utf-8', newline='\n').write(text)
    print('%d table items written' % len(items), file=sys.stderr)


main()
