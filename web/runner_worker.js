// Put before the WebAssembly runner (torvella-sim-core.js) when it runs in
// the worker thread of web/runner.js: it takes the stop counts the launcher
// shares, and tells the launcher of every temporary the runner creates and
// of every one it renames or removes, so that the launcher can remove what
// is left if the runner dies without cleaning up after itself.
if (typeof require === 'function') {
  const threads = require('worker_threads');
  const given = !threads.isMainThread && threads.workerData && threads.workerData.torvellaRunner;
  if (given) {
    Module['stopCounts'] = new Int32Array(given.stop);
    const fs = require('fs');
    const path = require('path');
    // The runner's temporaries are ".NAME.tmp-PID-N" beside their file.
    const isTemporary = (p) => /\.tmp-[0-9]+-[0-9]+$/.test(String(p));
    const tell = (what, p) => threads.parentPort.postMessage({ what, path: path.resolve(String(p)) });
    const { O_CREAT, O_EXCL } = fs.constants;
    const openSync = fs.openSync;
    fs.openSync = function (p, flags) {
      const fd = openSync.apply(this, arguments);
      if (typeof flags === 'number' && (flags & O_CREAT) && (flags & O_EXCL) && isTemporary(p)) tell('made', p);
      return fd;
    };
    for (const name of ['renameSync', 'unlinkSync']) {
      const real = fs[name];
      fs[name] = function (p) {
        const result = real.apply(this, arguments);
        if (isTemporary(p)) tell('gone', p);
        return result;
      };
    }
  }
}
