-- Test fixtures of the privilege database. Idempotent (INSERT IGNORE).
-- GBK texts are written as hex literals; the comment gives the text.
-- Accounts (password in clear -> stored MD5):
--   kestro_gm    / kestro_pass   gm_user 1001 (game 5), 1003 (game 1)
--   kestro_admin / admin_pass1   gm_user 1002 (game 5)
INSERT IGNORE INTO `gm_account` (`gm_user_name`, `gm_password`, `regtime`, `lastupdtime`) VALUES
  ('kestro_gm', '30498e112290d18e84741cf45906147d', '2024-06-12 10:00:00', '2024-06-12 10:00:00'),
  ('kestro_admin', '50fca06e356b8544989b830bd8415de3', '2024-06-12 10:00:00', '2024-06-12 10:00:00');

-- realnames: 0xB2E2CAD4474D = "测试GM", 0xB9DCC0EDD4B1 = "管理员"
INSERT IGNORE INTO `gm_user` (`gm_user_id`, `gm_user_name`, `gm_user_realname`, `game_type`) VALUES
  (1001, 'kestro_gm', X'B2E2CAD4474D', 5),
  (1002, 'kestro_admin', X'B9DCC0EDD4B1', 5),
  (1003, 'kestro_gm', X'B2E2CAD4474D', 1);

INSERT IGNORE INTO `gm_tool_auth` (`gm_auth_id`, `gm_auth_name`) VALUES
  (1, 'serverstate'), (2, 'sendnotice'), (3, 'shownoticetmp'),
  (4, 'normalnotice'), (5, 'querynotice'), (6, 'punishplayer'), (7, 'rungmop'), (8, 'punish'),
  (9, 'redeemmail');

INSERT IGNORE INTO `gm_user_auth` (`gm_user_id`, `gm_auth_id`) VALUES
  (1001, 1), (1001, 2), (1001, 3), (1001, 7), (1001, 8), (1001, 9),
  (1002, 1), (1002, 2), (1002, 3), (1002, 4), (1002, 5), (1002, 6),
  (1003, 1);

-- 0xBFCDB7FED7E9 = "客服组"; 0xCAC0BDE7 = "世界", 0xB9FABCD2 = "国家"
INSERT IGNORE INTO `gm_group` (`gm_group_id`, `gm_group_name`, `game_type`) VALUES
  (1, X'BFCDB7FED7E9', 5);
INSERT IGNORE INTO `gm_chat_channel_type` (`channel_type_code`, `channel_type_name`, `game_type`) VALUES
  (1, X'CAC0BDE7', 5), (2, X'B9FABCD2', 5);

INSERT IGNORE INTO `online_pri_gm_user` (`gm_user_id`, `pri_str`, `pri_value`) VALUES
  (1002, 'group_id', '1'), (1002, 'group_name', X'BFCDB7FED7E9'),
  (1002, 'work_state', '1'), (1002, 'is_auto_work', '0'),
  (1002, 'max_auto_works', '5'), (1002, 'AO_opReply', '1');
