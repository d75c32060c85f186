-- Test fixtures of the zone database. Idempotent (INSERT IGNORE).
-- Game 5: zones 1 and 2 in use, zone 3 not in use. Game 3 zone 1 leads to
-- game 5 zone 1. Names: 0xD2BBC7F8 "一区", 0xB6FEC7F8 "二区",
-- 0xC8FDC7F8 "三区", 0xB2E2CAD4C7F8 "测试区".
INSERT IGNORE INTO `zoneInfo` (`game`, `zone`, `name`, `desc`, `type`, `IsUse`, `zoneType`, `destGame`, `destZone`) VALUES
  (5, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 1, 0, 0),
  (5, 2, X'B6FEC7F8', X'B6FEC7F8', 1, 1, 2, 0, 0),
  (5, 3, X'C8FDC7F8', X'C8FDC7F8', 0, 0, 0, 0, 0),
  (3, 1, X'B2E2CAD4C7F8', X'B2E2CAD4C7F8', 0, 1, 0, 5, 1),
  (1, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 0, 0, 0);
INSERT IGNORE INTO `wzoneInfo` (`game`, `zone`, `name`, `desc`, `type`, `IsUse`, `destGame`, `destZone`) VALUES
  (5, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 0, 0);
