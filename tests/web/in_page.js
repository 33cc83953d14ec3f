// The scripts the tests put in their pages, each a file of in-page/.
'use strict';
const fs = require('fs');
const path = require('path');

const inPage = name => fs.readFileSync(path.join(__dirname, 'in-page', `${name}.js`), 'utf8');

module.exports = { inPage };
