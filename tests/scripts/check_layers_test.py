#!/usr/bin/env python3
"""scripts/check-layers on small trees made for each case: an include or a
library link of a higher client layer, and an include or a compiled source
of a higher or sibling top-level folder, fails with its file and line; a
tree that only reaches down passes, and every layer is checked."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "check-layers")

# Every layer reaching down only: includes with and without spaces, a
# header in a layer's subfolder, the program including the shell, and each
# top-level folder using those below it.
CLEAN = {
    "client/main.cpp": '#include "client/shell/startup.h"\n',
    "client/runtime/logging.h": '#pragma once\n#include "platform/windows.h"\n',
    "client/runtime/beeps.cpp": '#include "client/runtime/logging.h"\n',
    "client/shell/startup.h": '#include "client/runtime/logging.h"\n#include "client/reformat/reformat_runtime.h"\n',
    "client/config/terminal_config.h": '#  include "client/runtime/logging.h"\n',
    "client/emulation/vt_layer.cpp": '#include "client/net/host_send.h"\n#include "client/config/terminal_config.h"\n',
    "client/display/status_icons/icons.cpp": '#include "client/display/screen_view.h"\n#include "client/emulation/vt_layer.h"\n',
    "client/reformat/reformat_runtime.h": '// #include "client/shell/startup.h" in a comment is no include\n',
    "client/CMakeLists.txt": 'target_link_libraries(qx_client INTERFACE qx_shell qx_config)\n',
    "platform/windows.h": '#pragma once\n#include "platform/kernel/objects.h"\n',
    "shared/extension/extension_contract.h": '#include "platform/windows.h"\n',
    "shared/log/logging.cpp": '#include "shared/extension/extension_contract.h"\n',
    "extensions/ormidev/ormidev.h": '#include "shared/log/logging.h"\n#include "platform/windows.h"\n',
    "extensions/ormidev/CMakeLists.txt": 'qx_add_extension(Ormidev SOURCES a.cpp ${CMAKE_SOURCE_DIR}/shared/log/logging.cpp)\n',
    "packages/tessmark.cpp": '#include "shared/log/logging.h"\n',
    "desktop/resedit/lumquist.cpp": '#include "client/config/terminal_config.h"\n#include "extensions/ormidev/ormidev.h"\n',
    "client/config/CMakeLists.txt": (
        "qx_client_subsystem(config SOURCES\n  terminal_config.cpp\n"
        "  LIBS qx_shared_web qx_runtime  # qx_display in a comment is no link\n)\n"),
    "client/display/CMakeLists.txt": (
        "qx_client_layer(display SOURCES screen_view.cpp BELOW emulation LIBS qx_shared_terminal)\n"
        "target_link_libraries(qx_display PUBLIC qx_emulation $<LINK_LIBRARY:WHOLE_ARCHIVE,qx_net>)\n"),
}


def run(files, *options):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, *options, root],
                              capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


class CheckClientLayers(unittest.TestCase):
    def test_a_tree_that_only_reaches_down_passes(self):
        self.assertEqual(run(CLEAN), (0, []))

    def test_an_include_of_a_higher_layer_fails_with_its_file_and_line(self):
        cases = [
            ("client/emulation/vt_layer.cpp",
             '#include "client/net/host_send.h"\n\n#include "client/shell/view_access.h"\n',
             "client/emulation/vt_layer.cpp:3: emulation includes client/shell/view_access.h of shell"),
            ("client/runtime/beeps.cpp", '#include "client/shell/timeouts.h"\n',
             "client/runtime/beeps.cpp:1: runtime includes client/shell/timeouts.h of shell"),
            ("client/config/terminal_config.h", '#include <client/display/sip.h>\n',
             "client/config/terminal_config.h:1: config includes client/display/sip.h of display"),
            ("client/display/status_icons/icons.cpp", '# include "client/peripherals/scan_beep.h"\n',
             "client/display/status_icons/icons.cpp:1: display includes client/peripherals/scan_beep.h of peripherals"),
            ("client/shell/startup.h", '#include "client/main.h"\n',
             "client/shell/startup.h:1: shell includes client/main.h of top"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                files = dict(CLEAN)
                files[path] = text
                self.assertEqual(run(files), (1, [message]))

    def test_an_include_relative_to_the_file_is_checked_too(self):
        files = dict(CLEAN)
        files["client/shell/timeouts.h"] = "#pragma once\n"
        files["client/runtime/beeps.cpp"] = '#include "../shell/timeouts.h"\n'
        self.assertEqual(run(files), (1, [
            "client/runtime/beeps.cpp:1: runtime includes client/shell/timeouts.h of shell"]))

    def test_a_library_link_to_a_higher_layer_fails_with_its_file_and_line(self):
        cases = [
            ("client/net/CMakeLists.txt",
             "qx_client_subsystem(net SOURCES a.cpp)\n\ntarget_link_libraries(qx_net PUBLIC\n  ZLIB::ZLIB qx_display)\n",
             "client/net/CMakeLists.txt:3: net links qx_display of display"),
            ("client/config/CMakeLists.txt",
             "qx_client_subsystem(config SOURCES a.cpp LIBS qx_shared_web qx_shell)\n",
             "client/config/CMakeLists.txt:1: config links qx_shell of shell"),
            ("client/display/CMakeLists.txt",
             "qx_client_layer(display SOURCES a.cpp BELOW script)\n",
             "client/display/CMakeLists.txt:1: display links qx_script of script"),
            ("client/runtime/CMakeLists.txt",
             "qx_client_layer(runtime SOURCES a.cpp LIBS qx_shared_log)\n"
             "target_link_libraries(qx_runtime PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,qx_client>)\n",
             "client/runtime/CMakeLists.txt:2: runtime links qx_client of top"),
            ("client/emulation/sources_vt.cmake",
             "target_link_libraries(qx_emulation PRIVATE qx_peripherals)\n",
             "client/emulation/sources_vt.cmake:1: emulation links qx_peripherals of peripherals"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                files = dict(CLEAN)
                files[path] = text
                self.assertEqual(run(files), (1, [message]))

    def test_a_top_level_folder_that_reaches_up_or_aside_fails(self):
        cases = [
            ("shared/log/shared_log.h", '#include "extensions/include/extension_contract.h"\n',
             "shared/log/shared_log.h:1: shared includes extensions/include/extension_contract.h of extensions"),
            ("platform/windows.h", '#pragma once\n#include <shared/log/logging.h>\n',
             "platform/windows.h:2: platform includes shared/log/logging.h of shared"),
            ("extensions/ormidev/ormidev.h", '#include "client/runtime/logging.h"\n',
             "extensions/ormidev/ormidev.h:1: extensions includes client/runtime/logging.h of client"),
            # Side by side is no order either.
            ("packages/tessmark.cpp", '#include "extensions/ormidev/ormidev.h"\n',
             "packages/tessmark.cpp:1: packages includes extensions/ormidev/ormidev.h of extensions"),
            ("client/runtime/beeps.cpp", '#include "desktop/resedit/lumquist.h"\n',
             "client/runtime/beeps.cpp:1: client includes desktop/resedit/lumquist.h of desktop"),
            # A source compiled from a folder above is an include by another name.
            ("extensions/ormidev/CMakeLists.txt",
             "qx_add_extension(Ormidev\n  SOURCES a.cpp ${CMAKE_SOURCE_DIR}/client/display/sip.cpp)\n"
             "# ${CMAKE_SOURCE_DIR}/client/x.cpp in a comment is no use\n",
             "extensions/ormidev/CMakeLists.txt:2: extensions uses client/display/sip.cpp of client"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                files = dict(CLEAN)
                files[path] = text
                self.assertEqual(run(files), (1, [message]))

    def test_a_file_outside_every_layer_fails(self):
        files = dict(CLEAN)
        files["client/gadgets/gadget.cpp"] = '#include "client/config/terminal_config.h"\n'
        files["client/net/tcp.cpp"] = '#include "client/gadgets/gadget.h"\n'
        self.assertEqual(run(files), (1, [
            "client/gadgets/gadget.cpp:1: client/gadgets/gadget.cpp is in no layer",
            "client/net/tcp.cpp:1: net includes client/gadgets/gadget.h, which is in no layer"]))

    def test_faults_in_several_layers_are_all_listed_includes_first(self):
        files = dict(CLEAN)
        files["client/net/CMakeLists.txt"] = "target_link_libraries(qx_net PUBLIC qx_web)\n"
        files["client/emulation/vt_layer.cpp"] = '#include "client/display/sip.h"\n'
        self.assertEqual(run(files), (1, [
            "client/emulation/vt_layer.cpp:1: emulation includes client/display/sip.h of display",
            "client/net/CMakeLists.txt:1: net links qx_web of web"]))

    def test_the_matrix_counts_include_lines_per_pair_of_layers(self):
        status, lines = run(CLEAN, "--matrix")
        self.assertEqual(status, 0)
        header = [cell.strip() for cell in lines[0].strip("|").split("|")]
        rows = {}
        for line in lines[2:]:
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            rows[cells[0]] = dict(zip(header[1:], cells[1:]))
        self.assertEqual(header[1:], ["runtime", "config", "net", "emulation", "display",
                                      "peripherals", "web", "script", "reformat", "shell", "top"])
        self.assertEqual(rows["runtime"]["runtime"], "1")
        self.assertEqual(rows["shell"]["runtime"], "1")
        self.assertEqual(rows["shell"]["reformat"], "1")
        self.assertEqual(rows["display"]["display"], "1")
        self.assertEqual(rows["display"]["emulation"], "1")
        self.assertEqual(rows["top"]["shell"], "1")
        self.assertEqual(rows["net"]["runtime"], "")


if __name__ == "__main__":
    unittest.main()
