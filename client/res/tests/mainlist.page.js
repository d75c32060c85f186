'use strict';
module.exports = require('./menupage.js')('../mainlist.htm', 'mainlist');
