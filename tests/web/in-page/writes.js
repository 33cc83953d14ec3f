// Every write to the terminal, its length and the page's clock then, in
// window.writes; evaluated once the page has its terminal.
(() => {
    window.writes = [];
    const write = landscapeTerminal.write.bind(landscapeTerminal);
    landscapeTerminal.write = (data, done) => {
        writes.push({ at: performance.now(), length: data.length });
        return write(data, done);
    };
})();
