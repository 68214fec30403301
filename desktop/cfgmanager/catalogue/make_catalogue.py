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

from help_texts import SCAN_FOLDERS, STORED_ONLY, STRIP_COUNTS, help_for
from item_kinds import KINDS, OWN_DEFAULTS, ON_OFF, ON_WHEN_ZERO, SCREEN_COLOURS, TOPIC_OF

HERE = 'desktop/cfgmanager/catalogue/'
TABLES = [
    ('client/config/terminal_config.cpp', 'kGeneralFields', 0, '', 'General'),
    ('client/config/device_config.cpp', 'kVthpFields', 4, 'VT,HP', 'VT and HP'),
    ('client/config/device_config.cpp', 'kComFields', 5, '', 'Serial port'),
    ('client/config/device_config.cpp', 'kRfidFields', 6, '', 'RFID reader'),
    ('client/config/device_config.cpp', 'kSshFields', 7, 'SSH', 'Secure shell'),
    ('client/config/device_config.cpp', 'kWebFields', 8, 'WEB', 'Web'),
    ('client/config/device_config.cpp', 'kNetworkFields', 9, '', 'Network'),
    ('client/shell/config_decoders.cpp', 'kAttributeFields', 0, '', 'General'),
    ('client/shell/config_decoders.cpp', 'kVthpFields', 9, '', 'Network'),
]
# The headers whose text fields give the longest text each setting holds.
HEADERS = ['shared/screenview/terminal_config.h', 'client/config/terminal_config.h']
# Client field kind -> (item type, how a stored default reads back).
BYTE, WORD, DWORD, STRING, STRINGZ, BYTEONE, BINARY, SIGNED_BYTE = 1, 2, 3, 4, 5, 8, 0, 13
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


def text_sizes():
    """The bytes of each text field of the client's settings, terminator
    included, by field name."""
    constants, sizes = {}, {}
    for path in HEADERS:
        source = open(path).read()
        for name, value in re.findall(r'constexpr int (\w+) = (\d+);', source):
            constants[name] = int(value)
        for name, size in re.findall(r'\bchar (\w+)\[(\w+)\];', source):
            sizes[name] = int(size) if size.isdigit() else constants[size]
    return sizes


SIZES = text_sizes()
# Said of a text whose characters cannot all be typed.
ESCAPES = 'A backslash and two hex digits stand for a character that cannot be typed.'
LONGEST = re.compile(r'At most (\d+) characters')
UNUSED_FOLDER = 'Unused by the client'
GROUP_WORDS = {0: 'General', 3: 'Scan text', 4: 'VT', 5: 'Serial', 6: 'RFID', 7: 'SSH', 8: 'Web', 9: 'Network'}


def field_kind(kind):
    """The item type and the bounds of a number the client's field holds."""
    if kind in ('CFG_U8', 'CFG_U8_TO_U16', 'CFG_U8_TO_U32', 'CFG_U8_NOT'):
        return BYTE, (0, 255)
    if kind == 'CFG_U8_MINUS_1':
        return BYTE, (1, 255)  # the client keeps the stored byte minus 1
    if kind == 'CFG_U16':
        return WORD, (0, 65535)
    if kind == 'CFG_U32':
        return DWORD, None  # the catalogue's limits are signed: the whole range is the type's own
    if kind == 'CFG_U16_HIGH_FIRST':
        return BINARY, (2, 2)
    return (STRING if kind == 'CFG_TEXT_LENGTH' else STRINGZ), None


def is_switch(help_text):
    return '(1)' in help_text or 'when not 0' in help_text or 'any value but 0' in help_text.lower()


def describe(command, sub, kind_type, bounds, shown, written, kind=None):
    """The item's attributes and help lines: (type, min, max, options, shown
    default, help body lines, option lines, range line, default line)."""
    kind = KINDS.get((command, sub), kind)
    if kind is None and kind_type == BYTE and bounds == (0, 255) and is_switch(written):
        kind = ON_OFF
    options, option_lines, low, high, range_line = [], [], 0, 0, ''
    lines = [written]
    if kind and kind[0] in ('choice', 'dword-choice', 'text-choice'):
        if kind[0] == 'dword-choice':
            kind_type = DWORD
        elif kind[0] == 'text-choice':
            kind_type, low, high = STRING, 1, 1
        elif kind_type not in (BYTE, WORD, DWORD):
            kind_type = BYTE
        for value, label in kind[1]:
            options.append((label, str(value)))
            option_lines.append('%s (%s)' % (label, value))
    elif kind and kind[0] in ('range', 'signed'):
        if kind[0] == 'signed':
            kind_type = SIGNED_BYTE
        elif kind_type not in (BYTE, WORD, DWORD):
            kind_type = BYTE
        low, high = kind[1], kind[2]
    elif kind and kind[0] == 'text':
        kind_type = STRING if kind[2] == 'string' else STRINGZ
        low, high = 0, kind[1]
    elif kind and kind[0] == 'raw':
        kind_type, low, high = BINARY, kind[1], kind[2]
    elif bounds:
        low, high = bounds
    if kind_type in (BYTE, WORD, DWORD, SIGNED_BYTE) and not options:
        range_line = '%d to %d' % (low, high) if high else '0 to 4294967295'
    elif kind_type in (STRING, STRINGZ) and not options:
        range_line = 'at most %d characters' % high
        said = LONGEST.search(written)
        if said and int(said.group(1)) != high:
            sys.exit('item %d:%d says at most %s characters and holds %d' % (command, sub, said.group(1), high))
        lines.append(ESCAPES)
    elif kind_type == BINARY:
        lines.append('Enter the bytes as two hex digits each.')
        range_line = '%d to %d bytes' % (low, high) if low != high else '%d bytes' % low
    default_line = shown
    for label, value in options:
        if value == shown:
            default_line = label
    return kind_type, low, high, options, shown, lines, option_lines, range_line, default_line


def prompt(kind_type, options, range_line):
    """The line above the value: what to choose or type, with its limits."""
    if options:
        return 'Choose the value:'
    if kind_type in (BYTE, WORD, DWORD, SIGNED_BYTE):
        return 'Enter a number from %s:' % range_line
    if kind_type in (STRING, STRINGZ):
        return 'Enter %s:' % range_line
    return 'Enter %s as hex digits:' % range_line


def element(command, sub, name, scope, order, described, kept=False):
    kind_type, low, high, options, shown, lines, option_lines, range_line, default_line = described
    # A choice with no default opens on nothing chosen and its help names
    # none: the client's own value is the one to show.
    if options and shown not in [value for _, value in options]:
        sys.exit('choice item %d:%d has no default among its options' % (command, sub))
    if kept:
        lines = lines + ['The client sets this value itself while it runs; a stored value is what it starts with.']
    out = ['\t<item command="%d" subcommand="%d" type="%d" scope=%s max="%d" min="%d" order="%d" multiple="0" '
           'hidden="0" required="0" default=%s>' % (command, sub, kind_type, quoteattr(scope), high, low, order,
                                                     quoteattr(shown))]
    out.append('\t\t<name>%s</name>' % escape(name))
    out.append(PATH)
    out.append('\t\t<prompt>%s</prompt>' % escape(prompt(kind_type, options, range_line)))
    if options:
        out.append('\t\t<options>')
        out.extend('\t\t\t<option value=%s>%s</option>' % (quoteattr(value), escape(label)) for label, value in options)
        out.append('\t\t</options>')
    out.append('\t\t<help>\n\t\t\t<title>%s</title>' % escape(name))
    for i, line in enumerate(lines):
        out.append('\t\t\t<body%d>%s</body%d>' % (i, escape(line), i))
    for i, line in enumerate(option_lines):
        out.append('\t\t\t<option%d>%s</option%d>' % (i, escape(line), i))
    if range_line:
        out.append('\t\t\t<range>%s</range>' % escape(range_line))
    if default_line:
        out.append('\t\t\t<default>%s</default>' % escape(default_line))
    out.append('\t\t</help>\n\t</item>')
    return '\n'.join(out)


def place(command, sub, folder, name, written):
    """The folder, fixed sub-folder and name an item is shown with."""
    if written == STORED_ONLY or written.startswith(STORED_ONLY + ' '):
        return UNUSED_FOLDER, None, '%s record %d' % (GROUP_WORDS[command], sub)
    if (command, sub) in SCREEN_COLOURS:
        return 'Colours', None, name
    return TOPIC_OF.get((command, sub), folder), None, name


def item(command, sub, kind, field, default, kept, scope, folder, order):
    kind_type, bounds = field_kind(kind)
    if kind_type in (STRING, STRINGZ):
        bounds = None
    shown = ''
    if kept:
        shown = OWN_DEFAULTS.get((command, sub), '')
    elif default is None:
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
    text_kind = None
    if kind_type in (STRING, STRINGZ):
        text_kind = ('text', SIZES[field] - 1, 'string' if kind_type == STRING else 'stringz')
    elif kind == 'CFG_U8_NOT':
        text_kind = ON_WHEN_ZERO
    described = describe(command, sub, kind_type, bounds, shown, written, text_kind)
    folder, fixed, name = place(command, sub, folder, name, written)
    if (command, sub) in SCREEN_COLOURS and scope == 'VT,HP' and not name.startswith(('VT', 'XTERM', 'HP',
                                                                                       'Default', 'Bold')):
        scope = ''
    return folder, name, fixed, element(command, sub, name, scope, order, described, kept)


# (command, subcommand) pairs the client decodes by its own steps rather
# than from a field table, found by offering each pair to the client's
# reader; item_kinds.py says what kind of value each is. Commands 1 and 10
# carry scanner runs (the subcommand is the run's first byte) and are left
# to the scanner setup.
OWN_STEPS = {
    0: [0, 5, 41] + list(range(47, 77)) + [116, 124, 128, 130, 131, 143, 144, 145, 146, 153, 154, 155, 168, 171,
                                           173, 176, 179, 185, 186, 187, 189, 198, 199, 212, 228],
    3: list(range(0, 108)) + list(range(150, 230)),
    4: [0, 6, 9, 20, 35, 37],
    5: [14],
    6: [2, 3, 16],
    8: [12, 22, 24],
    9: [2, 13, 30, 32, 36, 37, 57, 70],
}
FOLDERS = {0: 'General', 3: 'Scanning texts', 4: 'VT and HP', 5: 'Serial port', 6: 'RFID reader', 8: 'Web',
           9: 'Network'}
SCOPES = {4: 'VT,HP', 8: 'WEB'}
# A scan text holds what its field holds.
SCAN_TEXT = ('text', SIZES['ScanPrefixText'] - 1, 'string')


def own_step_item(command, sub, order):
    family_name, body = help_for(command, sub)
    name = family_name or 'Setting %d:%d' % (command, sub)
    if not body:
        sys.exit('no help for item %d:%d' % (command, sub))
    if (command, sub) in STRIP_COUNTS:
        kind = ('range', 0, 255)
    elif command == 3:
        kind = SCAN_TEXT
    else:
        kind = KINDS.get((command, sub))
        if kind is None:
            sys.exit('no kind for item %d:%d' % (command, sub))
    described = describe(command, sub, BINARY, None, OWN_DEFAULTS.get((command, sub), ''), body, kind)
    folder, sub_folder = FOLDERS[command], None
    if (command, sub) in SCAN_FOLDERS:
        folder, sub_folder = FOLDERS[3], SCAN_FOLDERS[(command, sub)]
    folder, fixed, name = place(command, sub, folder, name, body)
    return folder, name, fixed or sub_folder, element(command, sub, name, SCOPES.get(command, ''), order, described)


# The word that begins the names of a folder's own settings ("Com data
# mode" in "Serial port"): a sub-folder of that name would only repeat it.
FAMILY_WORDS = {'General': 'general', 'Printing': 'print', 'Magnetic stripe': 'magnetic', 'Keys': 'key', 'VT and HP': 'vt', 'Serial port': 'serial', 'RFID reader': 'rfid',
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
