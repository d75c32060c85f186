-- Demo fixtures of the privilege database. Idempotent (INSERT IGNORE).
-- Accounts (password in clear -> stored MD5); every GM exists for games 1, 2 and 5:
--   demo_gm    / demo_pass1    gm_user 2001 (game 1), 2002 (game 2), 2003 (game 5): monitoring and notices
--   demo_admin / demo_admin1   gm_user 2101 (game 1), 2102 (game 2), 2103 (game 5): every right
INSERT IGNORE INTO `gm_account` (`gm_user_name`, `gm_password`, `regtime`, `lastupdtime`) VALUES
  ('demo_gm', '6d4762891cd639df25fc02f6983de504', '2024-06-12 10:00:00', '2024-06-12 10:00:00'),
  ('demo_admin', '4862e862180167f51633d820c0c556af', '2024-06-12 10:00:00', '2024-06-12 10:00:00');

-- realnames: 0xD1DDCABE474D = "演示GM", 0xB9DCC0EDD4B1 = "管理员"
INSERT IGNORE INTO `gm_user` (`gm_user_id`, `gm_user_name`, `gm_user_realname`, `game_type`) VALUES
  (2001, 'demo_gm', X'D1DDCABE474D', 1), (2002, 'demo_gm', X'D1DDCABE474D', 2),
  (2003, 'demo_gm', X'D1DDCABE474D', 5),
  (2101, 'demo_admin', X'B9DCC0EDD4B1', 1), (2102, 'demo_admin', X'B9DCC0EDD4B1', 2),
  (2103, 'demo_admin', X'B9DCC0EDD4B1', 5);

-- The client's menu commands (each is the right that gates it) and the
-- rights its dialogs check.
INSERT IGNORE INTO `gm_tool_auth` (`gm_auth_id`, `gm_auth_name`) VALUES
  (1, 'regionmonitor'), (2, 'singlemonitor'), (3, 'automonitor'), (4, 'playerfinder'),
  (5, 'playeronlinetip'), (6, 'chatwithplayer'), (7, 'guideplayer'), (8, 'player_report'),
  (9, 'blog_report'), (10, 'punishplayer'), (11, 'normalnotice'), (12, 'importantnotice'),
  (13, 'serverstopnotice'), (14, 'fullscreennotice'), (15, 'mailsystem'), (16, 'querynotice'),
  (17, 'querypunish'), (18, 'queryplayerreport'), (19, 'queryblogreport'),
  (20, 'querychatwithplayer'), (21, 'queryguideplayer'), (22, 'playerinfo'),
  (23, 'locallogmonitor'), (24, 'corvath'), (25, 'usermanage'), (26, 'rungmop'),
  (27, 'templatemanage'), (28, 'serverstate'), (29, 'quorvel'), (30, 'redeemmail'),
  (31, 'sendnotice'), (32, 'shownoticetmp'), (33, 'addnoticetemplate');

-- demo_gm: monitors, notices, notice query, server state.
INSERT IGNORE INTO `gm_user_auth` (`gm_user_id`, `gm_auth_id`)
  SELECT u.`gm_user_id`, a.`gm_auth_id` FROM `gm_user` u, `gm_tool_auth` a
  WHERE u.`gm_user_name` = 'demo_gm' AND a.`gm_auth_id` IN (1, 2, 8, 11, 12, 16, 28, 31, 32);
-- demo_admin: everything.
INSERT IGNORE INTO `gm_user_auth` (`gm_user_id`, `gm_auth_id`)
  SELECT u.`gm_user_id`, a.`gm_auth_id` FROM `gm_user` u, `gm_tool_auth` a
  WHERE u.`gm_user_name` = 'demo_admin';

-- 0xBFCDB7FED7E9 = "客服组"; 0xCAC0BDE7 = "世界", 0xB9FABCD2 = "国家"
INSERT IGNORE INTO `gm_group` (`gm_group_id`, `gm_group_name`, `game_type`) VALUES
  (1, X'BFCDB7FED7E9', 1), (1, X'BFCDB7FED7E9', 2), (1, X'BFCDB7FED7E9', 5);
INSERT IGNORE INTO `gm_chat_channel_type` (`channel_type_code`, `channel_type_name`, `game_type`) VALUES
  (1, X'CAC0BDE7', 1), (2, X'B9FABCD2', 1), (1, X'CAC0BDE7', 2), (2, X'B9FABCD2', 2),
  (1, X'CAC0BDE7', 5), (2, X'B9FABCD2', 5);

INSERT IGNORE INTO `online_pri_gm_user` (`gm_user_id`, `pri_str`, `pri_value`)
  SELECT `gm_user_id`, 'group_id', '1' FROM `gm_user` WHERE `gm_user_name` = 'demo_admin';
INSERT IGNORE INTO `online_pri_gm_user` (`gm_user_id`, `pri_str`, `pri_value`)
  SELECT `gm_user_id`, 'group_name', X'BFCDB7FED7E9' FROM `gm_user` WHERE `gm_user_name` = 'demo_admin';
INSERT IGNORE INTO `online_pri_gm_user` (`gm_user_id`, `pri_str`, `pri_value`)
  SELECT `gm_user_id`, 'work_state', '1' FROM `gm_user` WHERE `gm_user_name` = 'demo_admin';
INSERT IGNORE INTO `online_pri_gm_user` (`gm_user_id`, `pri_str`, `pri_value`)
  SELECT `gm_user_id`, 'AO_opReply', '1' FROM `gm_user` WHERE `gm_user_name` = 'demo_admin';
