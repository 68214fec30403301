#!/usr/bin/env python3
"""The real client's resident memory around a large page, as a person
meets it: the client (Sablirox of a build's bin folder) on the text display
of a pseudo-terminal opens a WEB session on a page of a local server, the
page leaves for a small one by its own script a few seconds after it is
shown, and the client's resident memory (VmRSS) is read every 100 ms: at
the start (the small first page), its peak, while the page is shown, and
1, 10 and 130 s after the small page was asked for (the web items' keep
time is 120 s). It measures; it tests nothing.

    bench/html/client_page_memory.py [bin folder] [kind ...]

Kinds: "listing" (30 MB of paragraphs) and "script" (a script that
appends elements until the page's memory refuses them). Prints one line
of figures (MB) per kind."""
import http.server
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LEAVE = "<script>setTimeout(function () { location.href = '/small.html'; }, 4000);</script>"


def listing_page():
    parts = ["<html><head><title>Listing</title>", LEAVE, "</head><body>"]
    size, n = 0, 0
    while size < 30 * 1024 * 1024:
        line = "<p>Line %d of the listing, with the words a report holds.</p>\n" % n
        parts.append(line)
        size += len(line)
        n += 1
    parts.append("</body></html>")
    return "".join(parts)


def script_page():
    return ("<html><head><title>Growing</title>" + LEAVE + "</head><body><div id=d></div><script>"
            "var d = document.getElementById('d');"
            "try { for (var i = 0; i < 10000000; ++i) {"
            " var p = document.createElement('p'); p.appendChild(document.createTextNode('item ' + i +"
            " ' of the list a script makes as it goes')); d.appendChild(p); } } catch (e) {}"
            "</script></body></html>")


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(folder, asked):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def do_GET(self):
            asked.append((time.monotonic(), self.path))
            super().do_GET()

        def log_message(self, *args):
            pass

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run(bin_folder, kind):
    root = tempfile.mkdtemp(prefix="qx-page-memory-")
    try:
        pages = os.path.join(root, "pages")
        os.makedirs(pages)
        with open(os.path.join(pages, "big.html"), "w") as out:
            out.write(listing_page() if kind == "listing" else script_page())
        with open(os.path.join(pages, "small.html"), "w") as out:
            out.write("<html><body><p>small</p></body></html>")
        asked = []
        server = serve(pages, asked)
        env = dict(os.environ, QX_DEVICE_ROOT=os.path.join(root, "device"), QX_DISPLAY="text", TERM="xterm")
        subprocess.run([os.path.join(TOP, "scripts/install-device-files"), bin_folder], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        url = "http://127.0.0.1:%d/big.html" % server.server_address[1]
        pid, terminal = pty.fork()
        if pid == 0:
            os.execve(os.path.join(bin_folder, "Sablirox"), ["Sablirox", "/url", url], env)
        samples = []  # (time, MB)
        start = time.monotonic()
        left = None
        while True:
            now = time.monotonic()
            if select.select([terminal], [], [], 0.1)[0]:
                try:
                    os.read(terminal, 65536)
                except OSError:
                    break
            samples.append((now, rss_mb(pid)))
            if left is None:
                left = next((t for t, path in asked if path == "/small.html"), None)
            if left is not None and now - left > 131:
                break
            if left is None and now - start > 300:
                print("%s: the page never left" % kind, file=sys.stderr)
                break
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        server.shutdown()

        def at(seconds):
            return next((mb for t, mb in samples if left is not None and t >= left + seconds), 0.0)

        first = next((t for t, path in asked if path == "/big.html"), start)
        before = [mb for t, mb in samples if t <= first]
        shown = [mb for t, mb in samples if left is None or t <= left]
        print("%s: start %.0f, peak %.0f, shown %.0f, after leaving %.0f (1 s), %.0f (10 s), %.0f (130 s)" %
              (kind, before[-1] if before else 0.0, max(mb for _, mb in samples), shown[-1] if shown else 0.0,
               at(1), at(10), at(130)))
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    bin_folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build/bin")
    for kind in sys.argv[2:] or ["listing", "script"]:
        run(os.path.abspath(bin_folder), kind)


if __name__ == "__main__":
    main()
