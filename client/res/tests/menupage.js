'use strict';
// The contract of the main window's menu pages: loaded, they raise
// OnInitialize; each command element is hidden until the program shows it and
// calls OnClick with itself; set_servertime shows the server clock.
const COMMANDS = [
  'regionmonitor', 'singlemonitor', 'automonitor', 'playerfinder', 'playeronlinetip', 'chatwithplayer',
  'guideplayer', 'player_report', 'blog_report', 'punishplayer', 'normalnotice', 'importantnotice',
  'serverstopnotice', 'fullscreennotice', 'mailsystem', 'querynotice', 'querypunish', 'queryplayerreport',
  'queryblogreport', 'querychatwithplayer', 'queryguideplayer', 'playerinfo', 'locallogmonitor', 'corvath',
  'usermanage', 'rungmop', 'templatemanage', 'servergroup', 'serverstate', 'quorvel', 'redeemmail',
];

function secondsOfDay(text) {
  const m = /^(\d\d):(\d\d):(\d\d)$/.exec(text);
  return m ? Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) : NaN;
}

module.exports = function menuPage(page, shot) {
  return {
    page,
    options: { width: 640, height: 130 },
    cases: {
      'ready once loaded': async (p, assert) => {
        assert.deepStrictEqual(await p.calls(), [{ method: 'OnInitialize', id: null, element: 'none' }]);
      },
      'every command hidden until shown, and a click names it': async (p, assert) => {
        for (const id of COMMANDS) {
          assert.strictEqual(await p.visible(id), false, id);
          await p.setVisible(id, true);
          await p.clearCalls();
          await p.click(id);
          assert.deepStrictEqual(await p.calls(), [{ method: 'OnClick', id, element: 'element' }], id);
        }
        assert.strictEqual(await p.evaluate('document.getElementsByTagName("a").length'), COMMANDS.length);
      },
      'set_servertime shows the server clock': async (p, assert) => {
        for (const [diff, behind] of [['3600', 3600], ['-120', -120], ['x', 0]]) {
          assert.deepStrictEqual(await p.call('set_servertime', diff), { defined: true, result: null });
          const shown = secondsOfDay(await p.text('servertime'));
          const now = new Date(Date.now() - behind * 1000);
          const want = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
          const apart = Math.abs(shown - want) % 86400;
          assert.ok(Math.min(apart, 86400 - apart) <= 2, `${diff}: ${shown} against ${want}`);
        }
      },
      'picture with every command shown': async (p, assert, kit) => {
        for (const id of COMMANDS) await p.setVisible(id, true);
        await p.call('set_servertime', '0');
        await p.screenshot(`${kit.screenshotDir}/${shot}.png`);
        assert.deepStrictEqual(await p.evaluate('1'), 1);
      },
    },
  };
};
