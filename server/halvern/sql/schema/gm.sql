-- Tables of the GM database (pool id 0: gm_mysql). Idempotent.
-- Texts are GBK bytes (UTF-8 for the second game) passed through a latin1
-- connection; latin1_bin keeps them byte for byte and compares them exactly.
-- The daily tables kestroPunish<day> and punish_space_<day> are created by the
-- server itself; kestroReport_template is the definition of the daily tables
-- kestroReport<day> that other programs write
-- (CREATE TABLE IF NOT EXISTS kestroReport20240612 LIKE kestroReport_template).

CREATE TABLE IF NOT EXISTS `BroadCastRule` (
  `zone` INT UNSIGNED NOT NULL DEFAULT 0,
  `country` INT UNSIGNED NOT NULL DEFAULT 0,
  `content` VARCHAR(256) NOT NULL DEFAULT '',
  `time` INT UNSIGNED NOT NULL DEFAULT 0,
  `interval` INT UNSIGNED NOT NULL DEFAULT 0,
  `GM` VARCHAR(32) NOT NULL DEFAULT '',
  `id` INT UNSIGNED NOT NULL,
  `mapID` INT UNSIGNED NOT NULL DEFAULT 0,
  `start_time` INT UNSIGNED NOT NULL DEFAULT 0,
  `stop_time` INT UNSIGNED NOT NULL DEFAULT 0,
  `level` INT UNSIGNED NOT NULL DEFAULT 0,
  `optime` INT UNSIGNED NOT NULL DEFAULT 0,
  `IsValid` TINYINT UNSIGNED NOT NULL DEFAULT 1,
  `priority` INT UNSIGNED NOT NULL DEFAULT 0,
  `color` INT UNSIGNED NOT NULL DEFAULT 0,
  `rmer` VARCHAR(32) NOT NULL DEFAULT '',
  `rm_time` INT UNSIGNED NOT NULL DEFAULT 0,
  `send_time` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`),
  KEY `rule_window` (`level`, `IsValid`, `start_time`, `stop_time`),
  KEY `rule_stop` (`stop_time`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `BroadCastMaxID` (
  `id` INT UNSIGNED NOT NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `GuideRLog` (
  `logid` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `ZONE` INT UNSIGNED NOT NULL DEFAULT 0,
  `country` INT UNSIGNED NOT NULL DEFAULT 0,
  `mapID` INT UNSIGNED NOT NULL DEFAULT 0,
  `rTime` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `content` VARCHAR(256) NOT NULL DEFAULT '',
  `gmName` VARCHAR(32) NOT NULL DEFAULT '',
  `userName` VARCHAR(32) NOT NULL DEFAULT '',
  `opFlag` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `chatFlag` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`logid`),
  KEY `guide_time` (`rTime`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `LOGKESTROSETNAME` (
  `logid` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `ZONE` INT UNSIGNED NOT NULL DEFAULT 0,
  `charID` INT UNSIGNED NOT NULL DEFAULT 0,
  `time` INT UNSIGNED NOT NULL DEFAULT 0,
  `state` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `GM` VARCHAR(32) NOT NULL DEFAULT '',
  `cmd` VARCHAR(64) NOT NULL DEFAULT '',
  `content` VARCHAR(256) NOT NULL DEFAULT '',
  PRIMARY KEY (`logid`),
  KEY `setname_time` (`time`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- The columns of kestroPunish<day> as the server creates them, then the three
-- of the report.
CREATE TABLE IF NOT EXISTS `kestroReport_template` (
  `username` VARCHAR(32) CHARACTER SET utf8 NOT NULL,
  `country` VARCHAR(32) CHARACTER SET utf8 DEFAULT NULL,
  `server` VARCHAR(32) CHARACTER SET utf8 DEFAULT NULL,
  `gm` VARCHAR(32) CHARACTER SET utf8 DEFAULT NULL,
  `reason` VARCHAR(128) CHARACTER SET utf8 DEFAULT NULL,
  `operation` INT(10) DEFAULT NULL,
  `startTime` BIGINT(20) DEFAULT NULL,
  `delay` BIGINT(20) DEFAULT NULL,
  `chatTime` BIGINT(20) DEFAULT NULL,
  `chatContent` VARCHAR(256) DEFAULT NULL,
  `informer` VARCHAR(32) CHARACTER SET utf8 DEFAULT NULL,
  `informTime` INT UNSIGNED NOT NULL DEFAULT 0,
  `punished` TINYINT UNSIGNED NOT NULL DEFAULT 0,
  KEY `report_time` (`informTime`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1;
