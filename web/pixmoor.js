// Pixmoor's page: files opened or dropped go into the core's file system,
// one folder per opening, and the core's own loader opens them; the
// canvas shows the core's rendering of the picture, and the browser's
// clock moves the core's virtual clock, whose timers fire the formats' own
// tickers in the order a window's timers fire.
"use strict";
(function () {
    const canvas = document.getElementById("picture");
    const context = canvas.getContext("2d");
    const statusLine = document.getElementById("status");
    const chooser = document.getElementById("open");
    const doubleSize = document.getElementById("double");
    const aspect = document.getElementById("aspect");
    const saveButton = document.getElementById("save");
    const stage = document.getElementById("stage");
    const hint = document.getElementById("hint");
    const openButton = document.getElementById("open-button");
    const fit = document.getElementById("fit");
    const caption = document.getElementById("caption");
    const helpButton = document.getElementById("help-button");

    let core = null;
    let list = [];          // paths of the files opened together, in their order
    let listFolder = "";    // their folder in the core's file system
    let position = -1;      // the entry of list last handed to the loader
    let shownFolder = "";   // the folder of the file on screen
    let shownName = "";
    let paused = false;     // Space holds the animation; "." then steps it
    let helpWanted = false; // "?" keeps the help shown over a picture
    let folderCount = 0;
    let clockStart = 0;     // browser time at which the core's clock read virtualStart
    let virtualStart = 0;
    let opening = Promise.resolve();
    // No picture file of the ST comes near this size (packed ones are at most
    // a few megabytes), so a larger file is listed but never copied into the
    // page: a film dropped by mistake costs nothing.
    const LARGEST_FILE_READ = 64 * 1024 * 1024;
    const tooLarge = new Set();
    // The size of a whole file of the formats whose files are of one size:
    // a shorter one of that name is cut short, and the status says by how much.
    const WHOLE_SIZES = {
        neo: [32128, "NeoChrome picture"], pi1: [32034, "Degas picture"], pi2: [32034, "Degas picture"],
        pi3: [32034, "Degas picture"], spu: [51104, "Spectrum 512 picture"], art: [32512, "Art Director picture"],
    };

    function coreStatus() {
        return core.UTF8ToString(core._PixmoorWebStatus());
    }

    function nameOf(path) {
        return path.slice(path.lastIndexOf("/") + 1);
    }

    function fileSize(path) {
        try {
            return core.FS.stat(path).size;
        } catch (error) {
            return -1;
        }
    }

    // Why the file at path was not shown, beginning with its name.
    function refusalText(path) {
        const name = nameOf(path);
        if (tooLarge.has(path)) return name + ": not a picture Pixmoor shows (larger than any picture, not read)";
        const text = coreStatus();
        if (text !== name + ": not a picture Pixmoor shows") return text.startsWith(name + ":") ? text : name + ": " + text;
        const size = fileSize(path);
        const dot = name.lastIndexOf(".");
        const whole = dot < 0 ? null : WHOLE_SIZES[name.slice(dot + 1).toLowerCase()];
        if (size === 0) return name + ": the file is empty";
        if (whole && size > 0 && size < whole[0])
            return name + ": cut short: " + size + " of the " + whole[0] + " bytes of a " + whole[1] + " (" +
                   (whole[0] - size) + " missing)";
        return text;
    }

    // What the status says of a picture shown: the core's description, and
    // for an animation without its background the name it looked for.
    function shownText() {
        let text = coreStatus();
        if (text.includes("Background image not found")) {
            const ending = shownName.slice(-3);
            const wanted = shownName.slice(0, -3) + (ending === ending.toUpperCase() ? "NEO" : "neo");
            text += " It looks for " + wanted + " among the files opened with it.";
        }
        return text;
    }

    // The shown picture's name in the page's title, beside the picture and
    // in the canvas's label, with the position in the files opened together.
    function showName() {
        document.title = shownName ? shownName + " \u2014 Pixmoor" : "Pixmoor";
        caption.hidden = !shownName;
        let text = shownName;
        if (shownName && list.length > 1) {
            text += " \u2014 " + (position + 1) + " of " + list.length;
            const entry = nameOf(list[position]);
            if (list[position] !== shownFolder + "/" + shownName) text += " (" + entry + " not shown)";
        }
        if (shownName && paused) text += " \u2014 paused";
        caption.textContent = text;
    }

    function showHelp(shown) {
        hint.hidden = !shown;
        helpButton.setAttribute("aria-expanded", shown ? "true" : "false");
    }

    // Tells whoever watches the page (a test, a benchmark) that an opening
    // or a step has been dealt with, and how long it took.
    function markDone(started) {
        statusLine.dataset.openMs = (performance.now() - started).toFixed(2);
        statusLine.dataset.opened = String(Number(statusLine.dataset.opened || 0) + 1);
    }

    function draw() {
        const pixels = core._PixmoorWebRender(doubleSize.checked ? 2 : 1, aspect.checked ? 1 : 0);
        if (!pixels) return;
        const width = core._PixmoorWebWidth();
        const height = core._PixmoorWebHeight();
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
        const rgba = new Uint8ClampedArray(core.HEAPU8.buffer, pixels, width * height * 4);
        context.putImageData(new ImageData(rgba, width, height), 0, 0);
    }

    function restartClock() {
        clockStart = performance.now();
        virtualStart = core._PixmoorWebNow();
    }

    // Every timer due by now fires, then the picture is drawn once.
    function tick(now) {
        requestAnimationFrame(tick);
        if (!shownName || paused) return;
        const fired = core._PixmoorWebAdvance(virtualStart + (now - clockStart));
        if (fired < 0) restartClock();
        if (fired !== 0) draw();
    }

    function removeFolder(folder) {
        if (!folder || folder === listFolder || folder === shownFolder) return;
        for (const path of tooLarge)
            if (path.startsWith(folder + "/")) tooLarge.delete(path);
        for (const name of core.FS.readdir(folder))
            if (name !== "." && name !== "..") core.FS.unlink(folder + "/" + name);
        core.FS.rmdir(folder);
    }

    // Hands entry i of the list to the loader. Returns 1 when it is shown.
    function openEntry(i) {
        position = i;
        const result = tooLarge.has(list[i]) ? 0 : core.ccall("PixmoorWebOpen", "number", ["string"], [list[i]]);
        if (result === 1) {
            const old = shownFolder;
            shownFolder = listFolder;
            shownName = list[i].slice(listFolder.length + 1);
            paused = false;
            removeFolder(old);
        }
        if (result !== 0) {
            restartClock();
            draw();
        }
        saveButton.disabled = !shownName;
        showHelp(!shownName || helpWanted);
        if (result === 1) {
            statusLine.textContent = shownText();
            canvas.setAttribute("aria-label", coreStatus());
        } else {
            // What was refused, and which picture is still shown.
            let text = refusalText(list[i]);
            if (shownName) text += (/[.!]$/.test(text) ? "" : ".") + " Still showing " + shownName + ".";
            statusLine.textContent = text;
        }
        showName();
        return result === 1;
    }

    // The files become the list; the first of them that is a picture is shown.
    async function openFiles(files, started) {
        const folder = "/opened/" + ++folderCount;
        core.FS.mkdir(folder);
        const paths = [];
        const taken = new Set();
        for (const file of files) {
            const name = file.name.replace(/[\/\\]/g, "_");
            if (!name || taken.has(name)) continue;
            taken.add(name);
            const path = folder + "/" + name;
            if (file.size > LARGEST_FILE_READ) tooLarge.add(path);
            else core.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
            paths.push(path);
        }
        const old = listFolder;
        list = paths;
        listFolder = folder;
        removeFolder(old);
        for (let i = 0; i < list.length && !openEntry(i); i++);
        markDone(started);
    }

    function queueOpening(files) {
        if (!core || !files || files.length === 0) return;
        const started = performance.now();
        const copy = Array.from(files);
        opening = opening.then(() => openFiles(copy, started)).catch((error) => {
            statusLine.textContent = "The files could not be read: " + error;
        });
    }

    // Space holds and resumes a cycle or animation; "." moves a held one to
    // its next state, as the next timer would.
    function pauseOrStep(key) {
        const started = performance.now();
        if (key === " ") {
            if (!paused && core._PixmoorWebNextDue() < 0) return false;
            paused = !paused;
            if (!paused) restartClock();
        } else {
            if (!paused) return false;
            const due = core._PixmoorWebNextDue();
            if (due < 0) return false;
            core._PixmoorWebAdvance(due);
            draw();
        }
        showName();
        markDone(started);
        return true;
    }

    // Home, End, Page Up and Page Down (and the left and right arrows) step
    // through the list as the window steps through a folder: no
    // wrap-around, and a file that is not a picture still takes the position.
    function step(event) {
        if (event.altKey || event.ctrlKey || event.metaKey) return;
        if (event.key === "?") {
            event.preventDefault();
            helpWanted = hint.hidden;
            showHelp(helpWanted);
            return;
        }
        if (!shownName) return;
        // Space and "." on a focused button or box are that control's own.
        const onControl = event.target instanceof HTMLButtonElement || event.target instanceof HTMLInputElement;
        if ((event.key === " " || event.key === ".") && !onControl) {
            if (pauseOrStep(event.key)) event.preventDefault();
            return;
        }
        // Keypad + and - toggle double size, as in the window.
        if (event.code === "NumpadAdd" || event.code === "NumpadSubtract") {
            event.preventDefault();
            doubleSize.checked = !doubleSize.checked;
            draw();
            return;
        }
        const back = event.key === "PageUp" || event.key === "ArrowLeft";
        const on = event.key === "PageDown" || event.key === "ArrowRight";
        let target = -1;
        if (event.key === "Home") target = 0;
        else if (event.key === "End") target = list.length - 1;
        else if (back && position > 0) target = position - 1;
        else if (on && position + 1 < list.length) target = position + 1;
        else if (!back && !on) return;
        event.preventDefault();
        if (target < 0) return;
        opening = opening.then(() => {
            const started = performance.now();
            openEntry(target);
            markDone(started);
        });
    }

    function save() {
        if (!shownName) return;
        const stem = shownName.replace(/\.[^.]*$/, "");
        canvas.toBlob((blob) => {
            const link = document.createElement("a");
            link.href = URL.createObjectURL(blob);
            link.download = (stem || "picture") + ".png";
            document.body.appendChild(link);
            link.click();
            link.remove();
            setTimeout(() => URL.revokeObjectURL(link.href), 10000);
        }, "image/png");
    }

    function start(module) {
        core = module;
        core._PixmoorWebStart();
        core.FS.mkdir("/opened");
        statusLine.textContent = coreStatus();
        openButton.addEventListener("click", () => chooser.click());
        helpButton.addEventListener("click", () => {
            helpWanted = hint.hidden;
            showHelp(helpWanted);
        });
        canvas.classList.toggle("fit", fit.checked);
        fit.addEventListener("change", () => canvas.classList.toggle("fit", fit.checked));
        chooser.addEventListener("change", () => {
            queueOpening(chooser.files);
            chooser.value = "";
        });
        document.addEventListener("dragover", (event) => {
            event.preventDefault();
            stage.classList.add("dropping");
        });
        document.addEventListener("dragleave", () => stage.classList.remove("dropping"));
        document.addEventListener("drop", (event) => {
            event.preventDefault();
            stage.classList.remove("dropping");
            queueOpening(event.dataTransfer.files);
        });
        document.addEventListener("keydown", step);
        doubleSize.addEventListener("change", draw);
        aspect.addEventListener("change", draw);
        saveButton.addEventListener("click", save);
        // What the page holds, for watching that opening files loses nothing.
        window.pixmoorMemory = () => ({wasmBytes: core.HEAPU8.buffer.byteLength, heapInUse: core._PixmoorWebHeapInUse()});
        statusLine.dataset.ready = "1";
        requestAnimationFrame(tick);
    }

    // Opened from disk the page cannot fetch its own core: it must be served.
    const SERVE_TEXT = "This page must be served by a web server, not opened from disk: run scripts/web.sh in " +
                       "Pixmoor's folder and open the address it prints (http://127.0.0.1:8420/), or serve " +
                       "build/web/site with any static web server.";
    if (location.protocol === "file:") {
        statusLine.textContent = SERVE_TEXT;
        return;
    }
    PixmoorCore().then(start, (error) => {
        statusLine.textContent = "Pixmoor's core could not start: " + error;
    });
})();
