-- The chat monitor benchmark's two more zones of game 5, in use beside
-- zones 1 and 2 of the test fixtures: 4 "四区" (0xCBC4C7F8) and 5 "五区"
-- (0xCEE5C7F8).
INSERT IGNORE INTO `@prefix@zone`.`zoneInfo` (`game`, `zone`, `name`, `desc`, `type`, `IsUse`, `zoneType`, `destGame`, `destZone`) VALUES
  (5, 4, X'CBC4C7F8', X'CBC4C7F8', 0, 1, 1, 0, 0),
  (5, 5, X'CEE5C7F8', X'CEE5C7F8', 0, 1, 1, 0, 0);
