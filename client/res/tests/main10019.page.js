'use strict';
module.exports = require('./menupage.js')('../main10019.htm', 'main10019');
