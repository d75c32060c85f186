'use strict';
// The automatic punishment rules page: loaded, it raises OnInitialize;
// init_pn_types offers the eight kinds; rules built through the form come
// back from get_queue_info() one per line in the program's format; a reason
// or player name with white space is refused.
const KINDS = [
  ['1', '禁言'], ['3', '踢下线'], ['4', '警告'], ['6', '自言自语'], ['10', '封停'],
  ['1001', '解除禁言'], ['1006', '解除自言自语'], ['1010', '解除封停'],
];

// Fills the form as a GM would and clicks the add button.
async function addRule(p, kind, windowSec, minLength, minutes, reason, player) {
  const set = (id, v) => p.evaluate(`document.getElementById(${JSON.stringify(id)}).value = ${JSON.stringify(v)}`);
  await set('pn_type', kind);
  await set('pn_window', windowSec);
  await set('pn_minlen', minLength);
  await set('pn_minutes', minutes);
  await set('pn_reason', reason);
  await set('pn_player', player || '');
  await p.click('pn_add');
}

async function rules(p) {
  return (await p.call('get_queue_info')).result;
}

module.exports = {
  page: '../autopunishset.htm',
  options: { width: 600, height: 260 },
  cases: {
    'loaded, it raises OnInitialize': async (p, assert) => {
      assert.deepStrictEqual(await p.calls(), [{ method: 'OnInitialize', id: null, element: 'none' }]);
    },
    'init_pn_types offers the eight kinds': async (p, assert) => {
      assert.deepStrictEqual(await p.call('init_pn_types', '1'), { defined: true, result: null });
      const offered = await p.evaluate(
        '(function(){var o=document.getElementById("pn_type").options,r=[];' +
        'for(var i=0;i<o.length;i++)r.push([o[i].value,o[i].text]);return r;})()');
      assert.deepStrictEqual(offered, KINDS);
      // A second call does not add them twice.
      await p.call('init_pn_types', '1');
      assert.strictEqual(await p.evaluate('document.getElementById("pn_type").options.length'), 8);
    },
    'two rules built through the form come back as two lines': async (p, assert, kit) => {
      await p.call('init_pn_types', '5');
      assert.strictEqual(await rules(p), '');
      await addRule(p, '4', '60', '1', '0', '刷屏警告');
      await addRule(p, '1', '60', '1', '30', '刷屏禁言', '玩家甲');
      assert.strictEqual(await rules(p), '4 60 1 0 刷屏警告\r\n1 60 1 30 刷屏禁言 玩家甲');
      assert.strictEqual(await p.evaluate('document.getElementById("pn_rules").options.length'), 2);
      await p.screenshot(`${kit.screenshotDir}/autopunishset_page.png`);
    },
    'a lifting goes with duration 0; order can change and rules be removed': async (p, assert) => {
      await p.call('init_pn_types', '5');
      await addRule(p, '1001', '30', '2', '15', '解禁');
      await addRule(p, '10', '120', '5', '1440', '封号');
      assert.strictEqual(await rules(p), '1001 30 2 0 解禁\r\n10 120 5 1440 封号');
      await p.evaluate('document.getElementById("pn_rules").selectedIndex = 1');
      await p.click('pn_up');
      assert.strictEqual(await rules(p), '10 120 5 1440 封号\r\n1001 30 2 0 解禁');
      await p.click('pn_remove');
      assert.strictEqual(await rules(p), '1001 30 2 0 解禁');
      await p.click('pn_clear');
      assert.strictEqual(await rules(p), '');
    },
    'white space in a reason or a player name, and bad numbers, are refused': async (p, assert) => {
      await p.call('init_pn_types', '5');
      const refused = [
        ['1', '60', '1', '30', '刷 屏', ''],
        ['1', '60', '1', '30', 'a\tb', ''],
        ['1', '60', '1', '30', '刷屏', '玩家 甲'],
        ['1', '60', '1', '30', '', ''],
        ['1', '0', '1', '30', '刷屏', ''],
        ['1', '60', '0', '30', '刷屏', ''],
        ['1', '60', '1', '-5', '刷屏', ''],
        ['1', '6x', '1', '30', '刷屏', ''],
      ];
      for (const r of refused) {
        await addRule(p, ...r);
        assert.strictEqual(await rules(p), '', `refused: ${JSON.stringify(r)}`);
        assert.notStrictEqual(await p.text('pn_error'), '', `a reason shown: ${JSON.stringify(r)}`);
      }
      await addRule(p, '1', '60', '1', '30', '刷屏');
      assert.strictEqual(await rules(p), '1 60 1 30 刷屏');
      assert.strictEqual(await p.text('pn_error'), '');
    },
  },
};
