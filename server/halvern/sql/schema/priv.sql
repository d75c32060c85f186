-- Tables of the privilege database (pool id 2: priv_mysql). Idempotent.
-- Texts are GBK bytes passed through a latin1 connection; latin1_bin keeps
-- them byte for byte and compares them exactly.

CREATE TABLE IF NOT EXISTS `gm_account` (
  `gm_user_name` VARCHAR(50) NOT NULL,
  `gm_password` CHAR(32) NOT NULL DEFAULT '',
  `regtime` VARCHAR(20) NOT NULL DEFAULT '',
  `lastupdtime` VARCHAR(20) NOT NULL DEFAULT '',
  PRIMARY KEY (`gm_user_name`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_user` (
  `gm_user_id` INT UNSIGNED NOT NULL AUTO_INCREMENT,
  `gm_user_name` VARCHAR(50) NOT NULL,
  `gm_user_realname` VARCHAR(32) NOT NULL DEFAULT '',
  `game_type` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`gm_user_id`),
  UNIQUE KEY `user_game` (`gm_user_name`, `game_type`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_user_auth` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `gm_auth_id` INT UNSIGNED NOT NULL,
  PRIMARY KEY (`gm_user_id`, `gm_auth_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_tool_auth` (
  `gm_auth_id` INT UNSIGNED NOT NULL,
  `gm_auth_name` VARCHAR(64) NOT NULL,
  PRIMARY KEY (`gm_auth_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- No unique key: with checkGMOnline other than "1" a second login adds a row.
CREATE TABLE IF NOT EXISTS `gm_logininfo` (
  `name` VARCHAR(32) NOT NULL,
  `game_type` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `server_ip` VARCHAR(64) NOT NULL DEFAULT '',
  `server_port` INT UNSIGNED NOT NULL DEFAULT 0,
  KEY `login_name` (`name`, `game_type`),
  KEY `login_server` (`server_ip`, `server_port`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_group` (
  `gm_group_id` INT UNSIGNED NOT NULL,
  `gm_group_name` VARCHAR(32) NOT NULL DEFAULT '',
  `game_type` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`gm_group_id`, `game_type`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_chat_channel_type` (
  `channel_type_code` INT UNSIGNED NOT NULL,
  `channel_type_name` VARCHAR(32) NOT NULL DEFAULT '',
  `game_type` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`channel_type_code`, `game_type`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `online_pri_gm_user` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `pri_str` VARCHAR(64) NOT NULL,
  `pri_value` VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (`gm_user_id`, `pri_str`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

-- Settings: the unique keys make a save replace the GM's row of its kind.
CREATE TABLE IF NOT EXISTS `gm_chat_set` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `channel_type_code` INT UNSIGNED NOT NULL,
  `channel_front_color` INT UNSIGNED NOT NULL DEFAULT 0,
  `channel_back_color` INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`gm_user_id`, `channel_type_code`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_chat_tpl` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `tpl_info` TEXT NOT NULL,
  PRIMARY KEY (`gm_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_punish_tpl` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `tpl_info` TEXT NOT NULL,
  PRIMARY KEY (`gm_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_broadcast_tpl` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `tpl_info` TEXT NOT NULL,
  PRIMARY KEY (`gm_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_batchreply_tpl` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `tpl_info` TEXT NOT NULL,
  PRIMARY KEY (`gm_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_sense_set` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `type` SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  `sensewords` TEXT NOT NULL,
  PRIMARY KEY (`gm_user_id`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;

CREATE TABLE IF NOT EXISTS `gm_bosskey_set` (
  `gm_user_id` INT UNSIGNED NOT NULL,
  `delay` INT UNSIGNED NOT NULL DEFAULT 0,
  `type` INT UNSIGNED NOT NULL DEFAULT 0,
  `bosskey` VARCHAR(128) NOT NULL,
  `reason` VARCHAR(256) NOT NULL DEFAULT '',
  PRIMARY KEY (`gm_user_id`, `bosskey`)
) ENGINE=InnoDB DEFAULT CHARSET=latin1 COLLATE=latin1_bin;
