-- Tables of the zone database (zoneInfo_mysql), read by the zone access list.
-- zoneInfo is the default zone table; wzoneInfo, the other known one, has no
-- zoneType column. Idempotent.

CREATE TABLE IF NOT EXISTS `zoneInfo` (
  `game` SMALLINT UNSIGNED NOT NULL,
  `zone` SMALLINT UNSIGNED NOT NULL,
  `name` VARCHAR(64) NOT NULL DEFAULT '',
  `desc` VARCHAR(255) NOT NULL DEFAULT '',
  `type` INT UNSIGNED NOT NULL DEFAULT 0,
  `IsUse` SMALLINT UNSIGNED NOT NULL DEFAULT 1,
  `zoneType` INT UNSIGNED NOT NULL DEFAULT 0,
  `destGame` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `destZone` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`game`, `zone`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `wzoneInfo` (
  `game` SMALLINT UNSIGNED NOT NULL,
  `zone` SMALLINT UNSIGNED NOT NULL,
  `name` VARCHAR(64) NOT NULL DEFAULT '',
  `desc` VARCHAR(255) NOT NULL DEFAULT '',
  `type` INT UNSIGNED NOT NULL DEFAULT 0,
  `IsUse` SMALLINT UNSIGNED NOT NULL DEFAULT 1,
  `destGame` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `destZone` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`game`, `zone`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
