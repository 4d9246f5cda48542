// The page's side of the kit's web backend (an Emscripten JS library): the canvas, the keys,
// saved and printed pictures, and standard input read from the page's console.
mergeInto(LibraryManager.library, {
    $kit: {
        context: null,
        // The canvas's pixels in the program's memory, viewed as they are; made anew if the
        // memory grows, which replaces its buffer.
        image: null,
        frameAsked: false,
        // The last save's time stamp and its count within that second, where the page's
        // storage refuses to keep them.
        lastSave: null,
        // Whether text of the page, in its console or a field, is selected.
        textSelected: function() {
            var field = document.activeElement;
            if (field && typeof field.selectionStart === 'number' &&
                field.selectionStart !== field.selectionEnd) {
                return true;
            }
            var selection = window.getSelection && window.getSelection();
            return !!selection && !selection.isCollapsed && selection.toString() !== '';
        },
    },

    web_open__deps: ['$kit'],
    web_open: function(title, reason, size) {
        var canvas = document.getElementById('picture');
        var context = canvas && canvas.getContext('2d', {alpha: false});
        if (!context) {
            stringToUTF8('the browser gives this page no 2D canvas to draw in', reason, size);
            return 0;
        }
        if (Module['titled'])
            Module['titled'](UTF8ToString(title));
        else
            document.title = UTF8ToString(title);
        kit.context = context;
        // Every key of the page goes to the kit's one shortcut table, in place of the browser's
        // own commands on the keys it takes, with the meaning the page gives it.
        var apple = !!Module['apple'];
        window.addEventListener('keydown', function(e) {
            var meaning = Module['meaning'](e);
            if (!meaning) return;
            // While text is selected on the page, Ctrl+C copies it, as it always does.
            if (meaning === 'c' && kit.textSelected()) return;
            // The kit's modifiers (core/backend.h): Ctrl 1, Shift 2, Alt 4, AltGr 8, Command 16
            // where an Apple machine's programs take it for Ctrl.
            var modifiers = (e.ctrlKey ? 1 : 0) | (e.shiftKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) |
                (apple && e.metaKey ? 16 : 0);
            if (_web_key(meaning.charCodeAt(0), modifiers, e.repeat ? 1 : 0)) e.preventDefault();
        }, true);
        // The browser's own print command prints the canvas too: with every pixel set so far.
        window.addEventListener('beforeprint', function() {
            _web_frame();
        });
        if (Module['opened']) Module['opened']();
        return 1;
    },

    web_present__deps: ['$kit'],
    web_present: function(pixels, width, height) {
        if (!kit.image || kit.image.data.buffer !== HEAPU8.buffer) {
            kit.image = new ImageData(
                new Uint8ClampedArray(HEAPU8.buffer, pixels, 4 * width * height), width, height);
        }
        kit.context.putImageData(kit.image, 0, 0);
    },

    web_wake__deps: ['$kit'],
    web_wake: function() {
        if (kit.frameAsked) return;
        kit.frameAsked = true;
        requestAnimationFrame(function() {
            kit.frameAsked = false;
            _web_frame();
        });
    },

    // The next save's name: the program's, the local date and time to the second, and a count
    // for a second save within that second, so that no name is offered twice and the browser
    // never renames a download. The count goes on in the page's storage where it allows, for a
    // reload or another tab within the same second.
    web_save_name__deps: ['$kit'],
    web_save_name: function(program, name, size) {
        var now = new Date();
        var two = function(n) {
            return (n < 10 ? '0' : '') + n;
        };
        var stamp = now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) + '-' +
            two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds());
        var key = UTF8ToString(program) + ' last save';
        var count = function(last) {
            return last && last.stamp === stamp ? last.n : 0;
        };
        var n = count(kit.lastSave);
        try {
            n = Math.max(n, count(JSON.parse(localStorage.getItem(key))));
        } catch (e) {
            // No storage: the page's own count.
        }
        kit.lastSave = {stamp: stamp, n: n + 1};
        try {
            localStorage.setItem(key, JSON.stringify(kit.lastSave));
        } catch (e) {
            // No storage: the page's own count.
        }
        stringToUTF8(UTF8ToString(program) + '-' + stamp + (n > 0 ? '-' + (n + 1) : '') + '.png',
                     name, size);
    },

    web_download: function(bytes, size, name) {
        var file = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'image/png'});
        var link = document.createElement('a');
        link.href = URL.createObjectURL(file);
        link.download = UTF8ToString(name);
        link.click();
        if (Module['downloaded']) Module['downloaded']();
        // The download has its own copy once it has started.
        setTimeout(function() {
            URL.revokeObjectURL(link.href);
        }, 60000);
    },

    // The page prints the canvas alone (the page's print style), at the width last asked for:
    // the browser's own print command keeps it.
    web_print: function(hundredths) {
        document.documentElement.dataset.print = String(hundredths);
        window.print();
    },

    // The picture to the clipboard as a PNG, through the asynchronous Clipboard API, within the
    // key's or button's own event (browsers allow a write only then); web_copied says how it went.
    // The reason of a refusal goes into the kit's `why`, which outlives the call.
    web_copy: function(bytes, size, why, whySize) {
        // Called straight, not through ccall, which would take the program's own wait for its
        // line for the end of this call.
        var copied = function(done, reason) {
            stringToUTF8(reason, why, whySize);
            _web_copied(done);
        };
        if (!window.isSecureContext) {
            copied(
                0,
                'the browser gives no clipboard to a page that is not in a secure context ' +
                    '(served over https, from localhost or opened from disk)');
            return;
        }
        if (!navigator.clipboard || !navigator.clipboard.write ||
            typeof ClipboardItem !== 'function') {
            copied(0, 'this browser has no clipboard for pictures');
            return;
        }
        var png = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'image/png'});
        try {
            navigator.clipboard.write([new ClipboardItem({'image/png': png})])
                .then(
                    function() {
                        copied(1, '');
                    },
                    function(error) {
                        copied(0, 'the browser refused: ' + error);
                    });
        } catch (error) {
            copied(0, 'the browser refused: ' + error);
        }
    },

    // A line of the kit, to the page's console: what was done (done) or what failed.
    web_tell: function(line, done) {
        var text = UTF8ToString(line).replace(/\n$/, '');
        if (Module['tell'])
            Module['tell'](text, done !== 0);
        else
            err(text);
    },

    // Standard input is the page's console: the read suspends the program (Asyncify) until the
    // console has a line, or the end of input, for it.
    fd_read__deps: ['$Asyncify', '$kit'],
    fd_read: function(fd, iov, iovcnt, pnum) {
        // WASI's EBADF: the program reads no other descriptor.
        if (fd !== 0) return 8;
        // Each iovec is a 32-bit address and length, read when needed: the heap's views are
        // made anew if it grows while the program waits.
        var start = function(i) {
            return HEAPU32[(iov >> 2) + 2 * i];
        };
        var length = function(i) {
            return HEAPU32[(iov >> 2) + 2 * i + 1];
        };
        var room = 0;
        for (var i = 0; i < iovcnt; i++) room += length(i);
        return Asyncify.handleSleep(function(wakeUp) {
            // What the program painted before it waits is on the canvas now, not a frame later.
            if (kit.frameAsked) _web_frame();
            Module['readInput'](room, function(bytes) {
                var done = 0;
                for (var i = 0; i < iovcnt && done < bytes.length; i++) {
                    var n = Math.min(length(i), bytes.length - done);
                    HEAPU8.set(bytes.subarray(done, done + n), start(i));
                    done += n;
                }
                HEAPU32[pnum >> 2] = done;
                wakeUp(0);
            });
        });
    },
});
