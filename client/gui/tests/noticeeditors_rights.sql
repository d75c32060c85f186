-- The GM of games 5 and 1 holds the notice editors' privilege keys; game 5
-- has one ordinary notice whose time is over.
INSERT IGNORE INTO `@prefix@priv`.gm_tool_auth (gm_auth_id, gm_auth_name) VALUES
  (101, 'getnoticeplan'), (102, 'delnotice'), (103, 'delallnotice'), (104, 'importantnotice'),
  (105, 'serverstopnotice');
INSERT IGNORE INTO `@prefix@priv`.gm_user_auth (gm_user_id, gm_auth_id) VALUES
  (1001, 101), (1001, 102), (1001, 103), (1001, 105), (1003, 2), (1003, 101), (1003, 102), (1003, 104);
INSERT INTO `@prefix@gm`.BroadCastRule (zone, country, content, time, `interval`, GM, id, start_time, stop_time, level, optime)
  VALUES (327681, 0, 'e2e-finished', 3, 10, 'kestro_gm', 990001, UNIX_TIMESTAMP() - 7200, UNIX_TIMESTAMP() - 3600, 10, 3);
