// Runs before any other script of the page: every byte the program writes,
// for scripts, is there from the very start, empty.
'use strict';
window.landscapeText = '';
