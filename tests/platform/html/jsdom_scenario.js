// The reference side of the page-script scenarios: loads a page with jsdom
// (Debian's node-jsdom), runs the steps, and prints what the page ended
// with (its form values, title and cookies, by the same snippet the engine
// under test runs) and the submissions it asked for.
//
//   node jsdom_scenario.js URL STEPS_JSON SNAPSHOT_CODE
//
// Output: "snapshot TEXT", then "submit METHOD URL [BODY]" per submission.
// Steps: {"key": keyCode} a keydown at the focused element or the body;
// {"click": id}; {"eval": code}; {"advance": ms} the timers' clock.
// jsdom neither submits forms nor keeps time by a clock a test can step:
// submissions are recorded where they would leave, and the timers run on
// a clock of this script's own (due time, then the order they were set).
"use strict";
const { JSDOM, VirtualConsole } = require("jsdom");

const [url, stepsJson, snapshotCode] = process.argv.slice(2);
const steps = JSON.parse(stepsJson);
const submits = [];

function installClock(window) {
  let now = 0;
  let next = 0;
  const timers = new Map();
  const add = (fn, ms, repeat) => {
    const id = ++next;
    const delay = Math.max(Number(ms) || 0, 0);
    timers.set(id, { fn, due: now + delay, repeat: repeat ? Math.max(delay, 10) : 0 });
    return id;
  };
  window.setTimeout = (fn, ms) => add(fn, ms, false);
  window.setInterval = (fn, ms) => add(fn, ms, true);
  window.clearTimeout = window.clearInterval = (id) => timers.delete(id);
  return (ms) => {
    const end = now + ms;
    for (;;) {
      let id = 0;
      let best = null;
      for (const [key, timer] of timers)
        if (timer.due <= end && (!best || timer.due < best.due)) {
          id = key;
          best = timer;
        }
      if (!best) break;
      now = best.due;
      if (best.repeat) best.due += best.repeat;
      else timers.delete(id);
      if (typeof best.fn === "function") best.fn.call(window);
      else window.eval(String(best.fn));
    }
    now = end;
  };
}

function recordSubmits(window) {
  const record = (form) => {
    const body = new window.URLSearchParams(new window.FormData(form)).toString();
    const action = new URL(form.getAttribute("action") || window.location.href, window.location.href).href;
    const method = (form.getAttribute("method") || "get").toUpperCase();
    submits.push(method === "POST" ? "POST " + action + " " + body : "GET " + action.split("?")[0] + "?" + body);
  };
  window.HTMLFormElement.prototype.submit = function () {
    record(this);
  };
  // After the form's own handlers: a cancelled submit is not recorded.
  window.addEventListener("submit", (event) => {
    if (!event.defaultPrevented) record(event.target);
    event.preventDefault();
  });
}

(async () => {
  let advance = null;
  const dom = await JSDOM.fromURL(url, {
    runScripts: "dangerously",
    resources: "usable",
    virtualConsole: new VirtualConsole(),
    beforeParse(window) {
      advance = installClock(window);
      recordSubmits(window);
    },
  });
  const window = dom.window;
  if (window.document.readyState !== "complete") await new Promise((done) => window.addEventListener("load", done));
  for (const step of steps) {
    if ("key" in step) {
      const target = window.document.activeElement || window.document.body;
      const event = new window.KeyboardEvent("keydown", { keyCode: step.key, bubbles: true, cancelable: true });
      target.dispatchEvent(event);
    } else if ("click" in step) {
      window.document.getElementById(step.click).click();
    } else if ("eval" in step) {
      window.eval(step.eval);
    } else if ("advance" in step) {
      advance(step.advance);
    }
  }
  const lines = ["snapshot " + String(window.eval(snapshotCode))].concat(submits.map((s) => "submit " + s));
  process.stdout.write(lines.join("\n") + "\n");
  window.close();
})().catch((error) => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(1);
});
