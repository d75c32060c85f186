// The page kit on its fixture pages: the window.external shim, clicks,
// script calls, visibility, the page rules and a screenshot.
'use strict';

const { execFileSync } = require('child_process');
const path = require('path');

const INITIALIZED = [{ method: 'OnInitialize', id: null, element: 'none' }];

// A page around one piece of script or markup, for the rules table.
function page(head, body, onload) {
  return '<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8">' + head +
    '</head><body onload="' + (onload || 'window.external.OnInitialize()') + '">' + (body || '') + '</body></html>';
}
function script(code) {
  return page('<script type="text/javascript">' + code + '</script>');
}

module.exports = {
  page: '../fixtures/good.htm',
  cases: {
    'one OnInitialize on load': async (p, assert) => {
      assert.deepStrictEqual(await p.calls(), INITIALIZED);
    },

    'a click records the element id, in order with the mouse events': async (p, assert) => {
      await p.clearCalls();
      await p.click('ban');
      await p.click('kick');
      await p.click('ban');
      assert.deepStrictEqual(await p.calls(), [
        { method: 'OnClick', id: 'ban', element: 'element' },
        { method: 'OnMouseOver', id: 'kick', element: 'element' },
        { method: 'OnClick', id: 'kick', element: 'element' },
        { method: 'OnMouseOut', id: 'kick', element: 'element' },
        { method: 'OnClick', id: 'ban', element: 'element' },
      ]);
      await assert.rejects(p.click('unban'), /not visible/);
      await assert.rejects(p.click('nothing'), /no element/);
    },

    'a called function changes the page; an undefined one is reported': async (p, assert) => {
      assert.deepStrictEqual(await p.call('set_servertime', '2026-12-17 09:30:00'), { defined: true, result: null });
      assert.strictEqual(await p.text('servertime'), '2026-12-17 09:30:00');
      assert.deepStrictEqual(await p.call('preview', '维护公告', '<b>今晚</b> 八点'), { defined: true, result: 'ok' });
      assert.strictEqual(await p.text('title'), '维护公告');
      assert.strictEqual(await p.html('body'), '&lt;b&gt;今晚&lt;/b&gt; 八点');
      assert.deepStrictEqual(await p.call('no_such_function', 'x'), { defined: false });
      assert.deepStrictEqual(await p.calls(), INITIALIZED, 'script calls raise no page events');
    },

    'elements shown by the program can be clicked': async (p, assert) => {
      assert.strictEqual(await p.visible('unban'), false);
      assert.strictEqual(await p.setVisible('unban', true), true);
      assert.strictEqual(await p.visible('unban'), true);
      await p.click('unban');
      assert.deepStrictEqual((await p.calls()).pop(), { method: 'OnClick', id: 'unban', element: 'element' });
      assert.strictEqual(await p.setVisible('missing', true), false);
    },

    'fixtures using let or addEventListener fail': async (p, assert, kit) => {
      const fixtures = path.join(__dirname, '..', 'fixtures');
      assert.deepStrictEqual(kit.rules.checkPageFile(path.join(fixtures, 'good.htm')), []);
      const withLet = kit.rules.checkPageFile(path.join(fixtures, 'uses_let.htm'));
      assert.ok(withLet.some((m) => /line 6: not ES3/.test(m)), withLet.join('\n'));
      const withListener = kit.rules.checkPageFile(path.join(fixtures, 'uses_listener.htm'));
      assert.ok(withListener.some((m) => /line 7: addEventListener is unknown/.test(m)), withListener.join('\n'));
      // At run time the method is gone too: the page's load script fails.
      const other = await kit.open('../fixtures/uses_listener.htm');
      try {
        assert.ok(other.errors.some((e) => /addEventListener is unknown to the embedded browser/.test(e)),
          other.errors.join('\n'));
      } finally {
        await other.close();
      }
    },

    'page rules': async (p, assert, kit) => {
      const cases = [
        [script('var a = [1, 2]; for (var i = 0; i < a.length; i++) { a[i] = i; }'), null],
        [script('let a = 1;'), /not ES3/],
        [script('const a = 1;'), /not ES3/],
        [script('var f = function (x) { return x; }; var g = (x) => x;'), /not ES3/],
        [script('var s = `text ${1}`;'), /not ES3/],
        [script('var o = { a: 1, };'), /not ES3/],
        [script('var a = [1, 2, ];'), /trailing comma in an array/],
        [script('function f(e) { return e.textContent; }'), /textContent is unknown/],
        [script('var e = document.querySelector("#a");'), /querySelector is unknown/],
        [script('function f(e) { e.classList.add("x"); }'), /classList is unknown/],
        [script('var a = [1]; a.forEach(function (x) { return x; });'), /forEach is unknown/],
        [script('function f(a) { return a.map(function (x) { return x; }); }'), /map is unknown/],
        [page('', '<span id="x" onclick="window.external.OnClick(this.id)">x</span>'), /must get the element itself/],
        [page('', '<span id="封停" onclick="window.external.OnClick(this)">x</span>'), /not plain ASCII/],
        [page('', '<span onclick="var x = () => 1;">x</span>'), /not ES3/],
        [page('', '', 'start()'), /calls window.external.OnInitialize/],
        ['<html><head></head><body onload="window.external.OnInitialize()"></body></html>', /http-equiv/],
        [page('<script type="text/javascript">window.onload = function () { window.external.OnInitialize(); };</script>',
          '', ''), null],
      ];
      for (const [html, expected] of cases) {
        const problems = kit.rules.checkPage(html.replace(/ onload=""/, ''), 'case.htm', '.');
        if (expected === null) assert.deepStrictEqual(problems, [], html);
        else assert.ok(problems.some((m) => expected.test(m)), `${html}\n=> ${problems.join('\n') || 'no problem'}`);
      }
    },

    'screenshot with Chinese text': async (p, assert, kit) => {
      await p.call('set_servertime', '2026-12-17 09:30:00');
      const file = await p.screenshot(path.join(kit.screenshotDir, 'page_fixture.png'));
      const colours = Number(execFileSync('convert', [file, '-format', '%k', 'info:']).toString());
      assert.ok(colours >= 8, `${file} looks blank (${colours} colours)`);
    },
  },
};
