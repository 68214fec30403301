"""What kind of value each setting is, as the client reads it, by (command,
subcommand): an on/off switch, a choice among named values, a number with
its range, or a text (whose length the maker takes from the client's own
field). The catalogue maker turns a kind into the item's type, options,
limits and the help's options, range and default lines. Settings not listed
take their kind from the client's field: a byte with "(1)" or "when not 0"
in its help is a switch, any other number has the whole range of its width.
"""

ON_OFF = ('choice', [(0, 'Off'), (1, 'On')])
# The client's field is the byte's inverse: a stored 0 switches it on.
ON_WHEN_ZERO = ('choice', [(1, 'Off'), (0, 'On')])


def choice(*pairs):
    return ('choice', list(pairs))


def number(low, high):
    return ('range', low, high)


def text(longest, kind='stringz'):
    """A text the client reads itself (not through a field of fixed size)."""
    return ('text', longest, kind)


def raw(least, most):
    """Bytes the client takes as they are (a key code, a map)."""
    return ('raw', least, most)


SIGNED = ('signed', -128, 127)
COLOUR = number(0, 16)  # a colour number plus 1; 0 leaves it unset
BAUD = choice(*[(i, s) for i, s in enumerate(
    ['150', '300', '600', '1200', '1350', '2400', '4800', '9600', '19200', '38400', '57600', '115200'])])
INDICATOR = choice((0, 'Never'), (1, 'Up to its threshold'), (2, 'Always'))
# The longest text the record holds with its terminating zero.
LONGEST_RECORD_TEXT = 254

KINDS = {
    (0, 0): raw(0, 255), (4, 0): raw(0, 255), (4, 20): raw(0, 255),
    (0, 1): ON_OFF,
    (0, 5): ON_OFF,
    (0, 13): choice((1, 'Ask to print again or close'), (2, 'Close after a good job'), (0, 'Show the result')),
    (0, 23): choice((0, 'Off until input is allowed'), (1, 'Stays on')),
    (0, 26): number(0, 2),
    (0, 41): number(0, 40),
    (0, 85): choice((0, 'Follows the cursor'), (1, 'Whole steps near the left edge'), (3, 'Always whole steps')),
    (0, 86): choice((0, 'Follows the cursor'), (2, 'Whole steps near the top'), (3, 'Always whole steps')),
    (0, 110): number(0, 100),
    (0, 115): number(1, 28),
    (0, 116): raw(4, 4),
    (0, 124): raw(3, 255),
    (0, 128): text(255, 'string'),
    (0, 130): SIGNED,
    (0, 131): number(0, 255),
    (0, 143): raw(2, 3), (0, 144): raw(2, 3), (0, 145): raw(2, 3), (0, 146): raw(2, 3),
    (0, 154): raw(2, 3), (0, 155): raw(2, 3),
    (0, 153): text(LONGEST_RECORD_TEXT),
    (0, 163): choice((0, 'Serial port'), (1, 'TCP/IP'), (2, 'Infrared'), (3, 'Bluetooth'),
                     (4, 'Built-in printer'), (5, 'None')),
    (0, 164): choice((0, 'As the emulation wants'), (1, 'On'), (2, 'Off'), (3, 'Left as it is')),
    (0, 168): ON_OFF,
    (0, 171): ON_OFF,
    (0, 173): text(LONGEST_RECORD_TEXT), (0, 176): text(LONGEST_RECORD_TEXT),
    (0, 179): ('dword-choice', [(400, 'Normal'), (700, 'Bold')]),
    (0, 185): ('text-choice', [('N', 'None'), ('O', 'Odd'), ('E', 'Even'), ('M', 'Mark'), ('S', 'Space')]),
    (0, 186): choice((0, '7 bits'), (1, '8 bits')),
    (0, 187): choice((0, 'One'), (1, 'Two')),
    (0, 189): ('text-choice', [('N', 'None'), ('H', 'RTS/CTS'), ('S', 'XON/XOFF'), ('B', 'Both')]),
    (0, 198): number(0, 255), (0, 199): number(0, 255),
    (0, 205): SIGNED, (0, 206): SIGNED, (0, 207): SIGNED, (0, 208): SIGNED,
    (0, 212): choice((1, 'Off'), (2, 'On')),
    (0, 226): choice((0, 'Left as it is'), (1, '1 (softest)'), (2, '2'), (3, '3'), (4, '4'), (5, '5'),
                     (6, '6 (loudest)')),
    (0, 228): text(15, 'string'),
    (0, 241): INDICATOR, (0, 242): INDICATOR,
    (0, 243): choice((0, 'Never'), (1, 'When the session had connected'), (2, 'Always')),
    (0, 244): choice((0, 'Nowhere'), (1, 'Command bar'), (2, 'Notification area'), (3, 'Both')),
    (4, 6): ON_OFF, (4, 11): ON_OFF,
    (4, 9): raw(1, 255),
    (4, 35): raw(5, 255),
    (4, 37): number(0, 255),
    (4, 44): COLOUR, (4, 45): COLOUR, (4, 46): COLOUR, (4, 47): COLOUR, (4, 48): COLOUR, (4, 49): COLOUR,
    (4, 50): COLOUR, (4, 51): COLOUR, (4, 52): COLOUR, (4, 53): COLOUR, (4, 54): COLOUR, (4, 55): COLOUR,
    (4, 56): COLOUR, (4, 57): COLOUR, (4, 58): COLOUR, (4, 59): COLOUR, (4, 60): COLOUR,
    (4, 61): number(1, 28), (4, 62): number(1, 255),
    (4, 65): number(0, 15), (4, 66): number(0, 15), (4, 67): number(0, 15), (4, 68): number(0, 15),
    (4, 69): COLOUR, (4, 70): COLOUR,
    (5, 1): choice((0, 'Off'), (1, 'Port stays open'), (2, 'Open while the network is not connected')),
    (5, 3): BAUD, (5, 22): BAUD,
    (5, 4): choice((0, 'Even'), (1, 'Odd'), (2, 'Mark'), (3, 'Space'), (4, 'None')),
    (5, 5): choice((0, '7 bits'), (1, '8 bits')),
    (5, 6): choice((0, 'One'), (1, 'Two')),
    (5, 8): choice((0, 'None'), (1, 'Start and end character'), (2, 'End character only')),
    (5, 12): choice((0, 'Keyboard input'), (1, 'Scanned data'), (2, 'COM data field')),
    (5, 14): text(20, 'stringz'),
    (5, 19): choice((0, 'None'), (1, 'XON/XOFF'), (2, 'RTS/CTS')),
    (5, 21): ON_OFF,
    (6, 2): text(LONGEST_RECORD_TEXT), (6, 3): text(LONGEST_RECORD_TEXT),
    (6, 16): text(255, 'string'),
    (6, 7): ON_OFF, (6, 20): ON_OFF,
    (0, 238): ON_OFF, (9, 7): ON_OFF,
    (0, 24): ON_OFF, (0, 209): ON_OFF,
    (0, 25): choice((0, 'Refused'), (1, 'Cut'), (2, 'Cut and continued in the next field')),
    (0, 247): choice((0, 'Neither'), (1, 'Last run'), (2, 'Host list'), (3, 'Last run, then host list')),
    (9, 11): choice((0, 'Shown'), (1, 'Hidden')),
    (9, 14): choice((0, 'None'), (1, 'Emulation keyboard'), (2, 'Numeric keyboard')),
    (9, 170): choice((0, 'Neither'), (1, 'Key repeat off in the foreground'), (2, 'Scanner unloaded in the background'),
                     (3, 'Both')),
    (6, 9): choice((0, 'One tag at a time'), (1, 'As fast as possible'), (2, 'One tag per input field')),
    (6, 10): choice((0, '0AFF'), (1, '0A FF'), (2, '0aff'), (3, '0a ff')),
    (6, 11): choice((0, 'Never'), (1, 'When the reader opens'), (2, 'When a reading starts')),
    (6, 21): choice((0, 'Second field alone'), (1, 'ID, line feed, second field'), (2, 'ID, tab, second field'),
                    (3, 'Second field, line feed, ID'), (4, 'Second field, tab, ID')),
    (7, 8): ON_OFF, (7, 9): ON_OFF, (7, 10): ON_OFF, (7, 11): ON_OFF, (7, 12): ON_OFF, (7, 13): ON_OFF,
    (7, 14): ON_OFF,
    (8, 12): text(LONGEST_RECORD_TEXT), (8, 22): text(LONGEST_RECORD_TEXT), (8, 24): text(LONGEST_RECORD_TEXT),
    (9, 2): text(255, 'string'),
    (9, 13): text(LONGEST_RECORD_TEXT),
    (9, 30): number(0, 255),
    (9, 32): text(LONGEST_RECORD_TEXT),
    (9, 36): number(0, 7),
    (9, 37): text(LONGEST_RECORD_TEXT),
    (9, 57): ON_OFF,
    (9, 65): choice((0, 'Left alone'), (1, '0 degrees'), (2, '90 degrees'), (3, '180 degrees'),
                    (4, '270 degrees')),
    (9, 70): text(LONGEST_RECORD_TEXT),
    (9, 167): number(0, 100), (9, 168): number(0, 100),
}

# The client's own values of the settings it reads by its own steps, and
# the values it starts with of those it keeps from host to host (the other
# table rows carry theirs): field exit second mode and the network log's
# append stay off without a record, the kept ones start at 0.
OWN_DEFAULTS = {
    (0, 5): '0', (0, 41): '1', (0, 168): '1', (0, 179): '400', (0, 185): 'N', (0, 186): '1', (0, 187): '0',
    (0, 171): '0',
    (0, 189): 'N', (0, 199): '0', (0, 212): '1', (4, 6): '0', (4, 13): '0', (4, 37): '0', (8, 30): '0',
    (9, 30): '0', (9, 57): '0',
}

# Settings of command 4 that are not VT and HP only: they sit in folders of
# their own and are in every scope.
SCREEN_COLOURS = {(4, sub) for sub in range(44, 61)} | {(4, sub) for sub in range(65, 71)}

# Folders by what the settings are about, for the settings of the general
# and network records (the other records' folders are their own topics).
TOPICS = {
    'Screen': [(0, 196), (0, 231), (0, 14), (0, 15), (0, 16), (0, 17), (0, 85), (0, 86), (0, 103), (0, 104), (0, 130), (0, 131),
               (0, 134), (0, 135), (0, 136), (0, 150), (0, 151), (0, 152), (0, 171), (0, 172), (0, 177), (0, 178),
               (0, 179), (0, 205), (0, 206), (0, 207), (0, 208), (0, 214), (0, 215), (0, 238), (0, 241), (0, 242),
               (0, 244), (0, 245), (0, 253), (9, 11), (9, 14), (9, 49), (9, 50), (9, 56), (9, 65), (9, 67), (9, 74),
               (9, 169)],
    'Sounds': [(0, 5), (0, 6), (0, 11), (0, 30), (0, 165), (0, 170), (0, 226), (9, 1), (9, 10), (9, 71)],
    'Passwords': [(0, 125), (0, 126), (0, 139), (9, 157)],
    'Time-outs and power': [(0, 221), (0, 222), (0, 236), (0, 237), (0, 243), (9, 63), (9, 64), (9, 167), (9, 168)],
    'Network': [(0, 96), (0, 110), (0, 190), (0, 234), (9, 13), (9, 24), (9, 39), (9, 57), (9, 75), (9, 151),
                (9, 152), (9, 153), (9, 154), (9, 155)],
    'Printing': [(0, 12), (0, 13), (0, 93), (0, 99), (0, 100), (0, 101), (0, 102), (0, 106), (0, 163), (0, 183),
                 (0, 184), (0, 185), (0, 186), (0, 187), (0, 188), (0, 189), (9, 32), (9, 76), (9, 160), (9, 161)],
    'Keys': [(0, 1), (0, 82), (0, 88), (0, 89), (0, 118), (0, 138), (0, 164), (0, 173), (0, 176), (0, 251),
             (0, 252), (9, 7), (9, 37), (9, 72), (9, 60), (9, 61), (9, 165), (9, 166)],
    'Session monitor': [(0, 227), (0, 228), (0, 229)],
    'Magnetic stripe': [(0, 40), (0, 41), (0, 200), (0, 201), (0, 202), (9, 2)],
    'General': [(9, 55), (9, 66), (9, 70), (9, 170), (9, 174)],
}
TOPIC_OF = {key: topic for topic, keys in TOPICS.items() for key in keys}
