'use strict';
// The talk window's page: loaded, it raises OnInitialize once; its three
// buttons reach OnClick with their ids; get_word hands over the typed text;
// insert_word appends a line with its break under the element it names;
// insert_template and insert_chatcrd show their texts as text.
module.exports = {
  page: '../chat.htm',
  options: { width: 560, height: 420 },
  cases: {
    'loaded, it is ready once': async (p, assert) => {
      assert.deepStrictEqual(await p.calls(), [{ method: 'OnInitialize', id: null, element: 'none' }]);
    },
    'each button reaches OnClick with its id': async (p, assert) => {
      for (const id of ['send_chat', 'get_template', 'get_crd']) {
        await p.clearCalls();
        await p.click(id);
        assert.deepStrictEqual(await p.calls(), [{ method: 'OnClick', id, element: 'element' }], id);
      }
    },
    'Enter in the box sends, as the button does': async (p, assert) => {
      await p.clearCalls();
      await p.evaluate('word_key({ keyCode: 13, shiftKey: false })');
      assert.deepStrictEqual(await p.calls(), [{ method: 'OnClick', id: 'send_chat', element: 'element' }]);
      await p.clearCalls();
      assert.strictEqual(await p.evaluate('word_key({ keyCode: 13, shiftKey: true })'), true);
      assert.deepStrictEqual(await p.calls(), []);
    },
    'get_word returns the typed text and empties the box': async (p, assert) => {
      await p.call('set_gmname', 'GM小李');
      await p.evaluate('document.getElementById("word").value = "您好，请问有什么问题？"');
      assert.deepStrictEqual(await p.call('get_word'), { defined: true, result: '您好，请问有什么问题？' });
      assert.strictEqual(await p.evaluate('document.getElementById("word").value'), '');
      assert.strictEqual(await p.text('chatlist'), 'GM小李\n您好，请问有什么问题？\n');
      assert.deepStrictEqual(await p.call('get_word'), { defined: true, result: '' }, 'nothing typed');
      assert.strictEqual(await p.text('chatlist'), 'GM小李\n您好，请问有什么问题？\n', 'an empty text adds no line');
    },
    'insert_word appends the line and its break under the named element': async (p, assert) => {
      assert.deepStrictEqual(await p.call('insert_word', '玩家甲\r\n我的装备不见了', 'chatlist', '5'),
                             { defined: true, result: 'ok' });
      await p.call('insert_word', '玩家甲\r\n<b>谢谢</b>', 'chatlist', '5');
      assert.strictEqual(await p.html('chatlist'),
                         '玩家甲<br>我的装备不见了<br>玩家甲<br>&lt;b&gt;谢谢&lt;/b&gt;<br>');
      assert.strictEqual(await p.evaluate('document.getElementById("chatlist").getElementsByTagName("b").length'), 0);
      assert.strictEqual(await p.text('chatcrd'), '', 'only the named element');
    },
    'insert_template lists the templates and a click puts one into the box': async (p, assert) => {
      assert.strictEqual(await p.visible('templates'), false);
      await p.call('insert_template', '您好\r\n请稍等\r\n');
      assert.strictEqual(await p.visible('templates'), true);
      assert.strictEqual(await p.text('templates'), '您好\n请稍等');
      await p.evaluate('pick_template(document.getElementById("templates").getElementsByTagName("div")[1])');
      assert.strictEqual(await p.evaluate('document.getElementById("word").value'), '请稍等');
      assert.strictEqual(await p.visible('templates'), false);
    },
    'insert_chatcrd shows the record': async (p, assert, kit) => {
      await p.call('set_gmname', 'GM小李');
      await p.call('insert_word', '玩家甲\r\n我的装备不见了', 'chatlist', '5');
      const record = '玩家甲 --> GM小李 : 在吗 于 2026-12-17 10:00:00\r\n' +
                     'GM小李 --> 玩家甲 : 请讲 于 2026-12-17 10:00:05\r\n';
      assert.deepStrictEqual(await p.call('insert_chatcrd', record), { defined: true, result: 'ok' });
      assert.strictEqual(await p.text('chatcrd'), record.replace(/\r\n/g, '\n'));
      await p.evaluate('document.getElementById("word").value = "请稍等，正在查询"');
      await p.screenshot(`${kit.screenshotDir}/chat_page.png`);
    },
  },
};
