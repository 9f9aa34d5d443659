// Preloaded (node -r) into the WebAssembly runner's worker thread by
// node_runner_test.py: after a few writes to files, every write throws a
// plain JavaScript error, which no C++ handler catches, so the runner dies
// where it stands, as it would on a fault of the engine or of Node.js.
'use strict';
const { isMainThread } = require('worker_threads');
if (!isMainThread) {
  const fs = require('fs');
  const write = fs.writeSync;
  let writes = 0;
  fs.writeSync = function (fd) {
    if (fd > 2 && ++writes > 3) throw new Error('a write failed as a crash would');
    return write.apply(this, arguments);
  };
}
