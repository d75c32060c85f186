-- The GM of game 5 may add and delete templates.
INSERT IGNORE INTO `@prefix@priv`.gm_tool_auth (gm_auth_id, gm_auth_name) VALUES
  (731, 'addnoticetemplate'), (732, 'delnoticetemplate');
INSERT IGNORE INTO `@prefix@priv`.gm_user_auth (gm_user_id, gm_auth_id) VALUES (1001, 731), (1001, 732);
