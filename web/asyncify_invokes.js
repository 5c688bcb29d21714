// Linked into demo.js with --post-js: runs inside the module's own scope,
// after its glue code and before the WebAssembly instance reads its imports.
//
// The demo stops its logic by throwing through the scene loops (a seek, a
// restart), and it sleeps inside those loops through Asyncify. Emscripten's
// invoke_* wrappers, which catch C++ exceptions for the code they call, note
// the stack pointer on entry and put it back when they catch. When Asyncify
// rewinds a sleeping call stack it calls each wrapper on it again, and the
// stack pointer is then the one of the innermost frame, not the one the
// wrapper had first: every caught throw after a sleep left the stack that
// much deeper (74 KB per seek in the swarm scene), until a few dozen seeks
// ran it over the globals and the module crashed. These wrappers keep the
// pointer each one had when the stack was unwound and take it back when it
// is rewound, so a catch restores the true one.
(function fixInvokeWrappersForAsyncify() {
  if (typeof Asyncify !== 'object' || typeof asmLibraryArg !== 'object' || typeof stackSave !== 'function' ||
      typeof stackRestore !== 'function' || typeof _setThrew !== 'function')
    throw new Error('demo.js: this emscripten glue lacks what web/asyncify_invokes.js mends');
  const unwound = [];
  for (const key of Object.keys(asmLibraryArg)) {
    const original = asmLibraryArg[key];
    if (typeof original !== 'function' || !original.name.startsWith('invoke_')) continue;
    const dynCall = Module['dynCall_' + original.name.slice('invoke_'.length)];
    if (typeof dynCall !== 'function') throw new Error(`demo.js: no dynCall for ${original.name}`);
    asmLibraryArg[key] = function (index, ...args) {
      const sp = Asyncify.state === Asyncify.State.Rewinding ? unwound.pop() : stackSave();
      try {
        const result = dynCall(index, ...args);
        if (Asyncify.state === Asyncify.State.Unwinding) unwound.push(sp);
        return result;
      } catch (e) {
        stackRestore(sp);
        // C++ exceptions are numbers; anything else is not ours to catch.
        if (e !== e + 0) throw e;
        _setThrew(1, 0);
        return undefined;
      }
    };
  }
})();
