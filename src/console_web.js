// Standard output and the wait in a web browser, the JavaScript half of
// console_web.cpp: the bytes of each write go to the page at once
// (Module.write), whole.
// The runtime's own standard output buffers up to each line break, and the
// strip has none; its file system, which could do better, would more than
// double the program's size. Standard error is dropped: the show has
// nothing to say there.
// Its signature is the runtime's own, which each Emscripten release states
// (with pointer types since 3.1.2x): it is not repeated here. Of the helpers
// the runtime's own version brings, it keeps only the flush that the
// runtime's exit calls.
mergeInto(LibraryManager.library, {
    // The show's wait, which the page times (Module.wait resolves once the
    // time has passed, paused while the page is hidden, at once when the
    // show is stopped). The program's end, thrown as it wakes, is the
    // runtime's to take, as it is from the runtime's own sleep.
    landscape_wait__deps: ['$handleException'],
    landscape_wait: function(milliseconds) {
        Asyncify.handleSleep(function(wakeUp) {
            Module.wait(milliseconds).then(function() {
                try {
                    wakeUp();
                } catch (e) {
                    handleException(e);
                }
            });
        });
    },
    fd_write__deps: ['$flush_NO_FILESYSTEM'],
    fd_write: function(fd, iov, iovcnt, pnum) {
        var written = 0;
        for (var i = 0; i < iovcnt; i++) {
            var base = HEAPU32[(iov >> 2) + 2 * i];
            var length = HEAPU32[(iov >> 2) + 2 * i + 1];
            if (fd === 1 && length > 0)
                Module.write(HEAPU8.subarray(base, base + length));
            written += length;
        }
        HEAPU32[pnum >> 2] = written;
        return 0;
    },
});
