'use strict';
// The notice preview page: loaded, it raises OnInitialize and asks for the
// values by clicking its own "run_preview"; preview(text, number) shows the
// text as it is, markup included.
module.exports = {
  page: '../noticepreview.htm',
  options: { width: 480, height: 220 },
  cases: {
    'loaded, it is ready and asks for the values itself': async (p, assert) => {
      assert.deepStrictEqual(await p.calls(), [
        { method: 'OnInitialize', id: null, element: 'none' },
        { method: 'OnClick', id: 'run_preview', element: 'element' },
      ]);
    },
    'a click on the button asks again': async (p, assert) => {
      await p.clearCalls();
      await p.click('run_preview');
      assert.deepStrictEqual(await p.calls(), [{ method: 'OnClick', id: 'run_preview', element: 'element' }]);
    },
    'preview shows the text literally and the number': async (p, assert, kit) => {
      assert.deepStrictEqual(await p.call('preview', '<b>x</b>公告', '15'), { defined: true, result: 'ok' });
      assert.strictEqual(await p.text('banner'), '<b>x</b>公告');
      assert.strictEqual(await p.evaluate('document.getElementById("banner").getElementsByTagName("b").length'), 0);
      assert.strictEqual(await p.text('preview_number'), '15');
      await p.call('preview', '今晚22:00停机维护 & "补偿" <script>x()</script>', '0');
      assert.strictEqual(await p.text('banner'), '今晚22:00停机维护 & "补偿" <script>x()</script>');
      assert.strictEqual(await p.text('preview_number'), '0');
      await p.screenshot(`${kit.screenshotDir}/noticepreview_page.png`);
    },
  },
};
