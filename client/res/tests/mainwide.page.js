'use strict';
module.exports = require('./menupage.js')('../mainwide.htm', 'mainwide');
