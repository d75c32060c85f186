-- Tables of the customer-service queue database (pool id 3: queue_mysql),
-- written by the queue servers and only read by the relay server. Idempotent.
-- chatinfo_template is the definition of the monthly tables chatinfo<month>
-- (CREATE TABLE IF NOT EXISTS chatinfo202406 LIKE chatinfo_template).

CREATE TABLE IF NOT EXISTS `QUEUE` (
  `logid` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `zone` INT UNSIGNED NOT NULL DEFAULT 0,
  `accid` INT UNSIGNED NOT NULL DEFAULT 0,
  `user_name` VARCHAR(32) NOT NULL DEFAULT '',
  `country_name` VARCHAR(32) NOT NULL DEFAULT '',
  `type` TINYINT UNSIGNED NOT NULL DEFAULT 0,
  `message` VARCHAR(256) NOT NULL DEFAULT '',
  `gm_name` VARCHAR(32) NOT NULL DEFAULT '',
  `queue_id` INT UNSIGNED NOT NULL DEFAULT 0,
  `rec_time` INT UNSIGNED NOT NULL DEFAULT 0,
  `reply_time` INT UNSIGNED NOT NULL DEFAULT 0,
  `state` INT UNSIGNED NOT NULL DEFAULT 0,
  `group_id` INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`logid`),
  KEY `queue_rec_time` (`rec_time`),
  KEY `queue_id` (`queue_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `chatinfo_template` (
  `logid` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `queueID` INT UNSIGNED NOT NULL DEFAULT 0,
  `userName` VARCHAR(32) NOT NULL DEFAULT '',
  `gmName` VARCHAR(32) NOT NULL DEFAULT '',
  `content` VARCHAR(256) NOT NULL DEFAULT '',
  `chatFlag` TINYINT UNSIGNED NOT NULL DEFAULT 0,
  `chatTime` INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`logid`),
  KEY `chat_queue` (`queueID`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
