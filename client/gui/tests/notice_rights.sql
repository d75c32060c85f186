-- The GM of game 5 holds the notice editor's privilege keys.
INSERT IGNORE INTO `@prefix@priv`.gm_tool_auth (gm_auth_id, gm_auth_name) VALUES
  (101, 'getnoticeplan'), (102, 'delnotice'), (103, 'delallnotice');
INSERT IGNORE INTO `@prefix@priv`.gm_user_auth (gm_user_id, gm_auth_id) VALUES (1001, 101), (1001, 102), (1001, 103);
