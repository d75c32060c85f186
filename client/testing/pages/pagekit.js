// Loads a page in headless Chromium the way the embedded browser would show
// it, with `window.external` replaced by a recording shim that is in place
// before the page's own scripts run, and with the methods the old engine
// lacks removed (using one throws, and the error fails the page's test).
// Speaks the DevTools protocol over a pipe (--remote-debugging-pipe): no
// network port, no npm packages.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const CHROMIUM = process.env.KESTRO_CHROMIUM || '/usr/bin/chromium';

// Runs in the page before its scripts: the shim of window.external and the
// removal of what the old engine lacks. ES3 itself, like the pages.
const SHIM = `(function () {
  var calls = [];
  function record(method, element) {
    calls.push({ method: method, id: element && element.getAttribute ? element.getAttribute('id') : null,
                 element: element === undefined ? 'none' : (element && element.nodeType === 1 ? 'element' : String(element)) });
  }
  var external = {
    OnClick: function (e) { record('OnClick', e); },
    OnMouseOver: function (e) { record('OnMouseOver', e); },
    OnMouseOut: function (e) { record('OnMouseOut', e); },
    OnMouseMove: function (e) { record('OnMouseMove', e); },
    OnInitialize: function () { record('OnInitialize'); }
  };
  Object.defineProperty(window, 'external', { value: external, configurable: true });
  Object.defineProperty(window, '__kestroCalls', { value: calls });
  function lacking(owner, name, hint) {
    var message = name + ' is unknown to the embedded browser (' + hint + ')';
    Object.defineProperty(owner, name, { configurable: true,
      get: function () { throw new Error(message); },
      set: function () { throw new Error(message); } });
  }
  lacking(EventTarget.prototype, 'addEventListener', 'use on... handlers');
  lacking(EventTarget.prototype, 'removeEventListener', 'use on... handlers');
  lacking(Document.prototype, 'querySelector', 'use getElementById');
  lacking(Document.prototype, 'querySelectorAll', 'use getElementsByTagName');
  lacking(Element.prototype, 'querySelector', 'use getElementById');
  lacking(Element.prototype, 'querySelectorAll', 'use getElementsByTagName');
  lacking(Document.prototype, 'getElementsByClassName', 'use getElementsByTagName');
  lacking(Element.prototype, 'getElementsByClassName', 'use getElementsByTagName');
  lacking(Node.prototype, 'textContent', 'use innerText or innerHTML');
  lacking(Element.prototype, 'classList', 'use className');
  var arrays = ['forEach', 'map', 'filter', 'reduce', 'reduceRight', 'some', 'every', 'indexOf', 'lastIndexOf'];
  for (var i = 0; i < arrays.length; i++) lacking(Array.prototype, arrays[i], 'use a for loop');
})();`;

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-extensions', '--mute-audio', '--hide-scrollbars', '--remote-debugging-pipe',
];

class Browser {
  // Starts Chromium with a fresh profile folder (removed by close()).
  static async launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-chromium-'));
    const child = spawn(CHROMIUM, [...FLAGS, `--user-data-dir=${profile}`, 'about:blank'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    await browser.send('Target.getTargets');  // answers once the browser is up
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    this.stderr = '';
    this.exited = false;
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        this.dispatch(message);
      }
    });
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-4000); });
    child.on('exit', (code) => {
      this.exited = true;
      for (const { reject } of this.pending.values()) {
        reject(new Error(`chromium ended (${code}): ${this.stderr.trim().split('\n').slice(-3).join(' | ')}`));
      }
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject, method } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId) {
    if (this.exited) return Promise.reject(new Error('chromium is not running'));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Opens `file` (a page path) in a new tab with the shim; resolves once the
  // page's load event has fired. Options: width, height (the window size).
  async open(file, options = {}) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, targetId, sessionId);
    await page.start(pathToFileURL(path.resolve(file)).href, options);
    return page;
  }

  async close() {
    if (!this.exited) {
      const exited = new Promise((resolve) => this.child.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.errors = [];  // uncaught errors of the page's scripts, as texts
    this.loaded = null;
    this.listener = (message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.exceptionThrown') {
        const d = message.params.exceptionDetails;
        const text = d.exception && d.exception.description ? d.exception.description.split('\n')[0] : d.text;
        this.errors.push(`${text} (line ${d.lineNumber + 1})`);
      } else if (message.method === 'Page.loadEventFired' && this.loaded) {
        this.loaded();
      }
    };
    browser.listeners.add(this.listener);
  }

  send(method, params) {
    return this.browser.send(method, params, this.sessionId);
  }

  async start(url, options) {
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    await this.send('Emulation.setDeviceMetricsOverride',
      { width: options.width || 800, height: options.height || 600, deviceScaleFactor: 1, mobile: false });
    await this.send('Page.addScriptToEvaluateOnNewDocument', { source: SHIM });
    const loaded = new Promise((resolve) => { this.loaded = resolve; });
    const nav = await this.send('Page.navigate', { url });
    if (nav.errorText) throw new Error(`cannot load ${url}: ${nav.errorText}`);
    await withTimeout(loaded, 10000, `${url} did not finish loading`);
  }

  // Evaluates an expression in the page; resolves with its value (JSON-able).
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: false });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(d.exception && d.exception.description ? d.exception.description.split('\n')[0] : d.text);
    }
    return r.result.value;
  }

  // The calls the page made on window.external, in order:
  // [{method: 'OnClick', id: 'ban', element: 'element'}, {method: 'OnInitialize', id: null, element: 'none'}]
  calls() {
    return this.evaluate('window.__kestroCalls.slice(0)');
  }

  async clearCalls() {
    await this.evaluate('window.__kestroCalls.length = 0');
  }

  // Clicks the element with this id with the mouse, at its centre, as a GM
  // would; fails when there is no such element or it is not visible.
  async click(id) {
    const box = await this.evaluate(`(function () {
      var e = document.getElementById(${JSON.stringify(id)});
      if (!e) return null;
      e.scrollIntoView();
      var r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height };
    })()`);
    if (box === null) throw new Error(`no element with id "${id}"`);
    if (box.w === 0 || box.h === 0) throw new Error(`element "${id}" is not visible`);
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
    }
  }

  // Calls the page's global function `name` with text arguments, as the
  // program does; resolves with {defined, result}. An undefined function
  // gives {defined: false} (the program's call then answers false).
  async call(name, ...args) {
    const texts = args.map((a) => String(a));
    return this.evaluate(`(function () {
      var f = window[${JSON.stringify(name)}];
      if (typeof f !== 'function') return { defined: false };
      var r = f.apply(window, ${JSON.stringify(texts)});
      return { defined: true, result: r === undefined ? null : r };
    })()`);
  }

  // Text and visibility of an element by id (null when there is none).
  text(id) {
    return this.evaluate(`(function () { var e = document.getElementById(${JSON.stringify(id)});
      return e ? e.innerText : null; })()`);
  }
  html(id) {
    return this.evaluate(`(function () { var e = document.getElementById(${JSON.stringify(id)});
      return e ? e.innerHTML : null; })()`);
  }
  visible(id) {
    return this.evaluate(`(function () { var e = document.getElementById(${JSON.stringify(id)});
      if (!e) return null; var r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; })()`);
  }
  // Shows or hides an element as the program does (style display).
  setVisible(id, visible) {
    return this.evaluate(`(function () { var e = document.getElementById(${JSON.stringify(id)});
      if (e) e.style.display = ${visible ? '"block"' : '"none"'}; return !!e; })()`);
  }

  // Writes a PNG of the page's viewport.
  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    return file;
  }

  async close() {
    this.browser.listeners.delete(this.listener);
    await this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {});
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), ms); }),
  ]);
}

module.exports = { Browser, Page, SHIM };
