-- Demo fixtures of the zone database. Idempotent (INSERT IGNORE).
-- Games 1, 2 and 5 with two zones in use each and one retired zone of game 5.
-- 0xD2BBC7F8 "一区", 0xB6FEC7F8 "二区", 0xC8FDC7F8 "三区".
INSERT IGNORE INTO `zoneInfo` (`game`, `zone`, `name`, `desc`, `type`, `IsUse`, `zoneType`, `destGame`, `destZone`) VALUES
  (1, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 0, 0, 0),
  (1, 2, X'B6FEC7F8', X'B6FEC7F8', 0, 1, 0, 0, 0),
  (2, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 0, 0, 0),
  (2, 2, X'B6FEC7F8', X'B6FEC7F8', 0, 1, 0, 0, 0),
  (5, 1, X'D2BBC7F8', X'D2BBC7F8', 0, 1, 0, 0, 0),
  (5, 2, X'B6FEC7F8', X'B6FEC7F8', 0, 1, 0, 0, 0),
  (5, 3, X'C8FDC7F8', X'C8FDC7F8', 0, 0, 0, 0, 0);
