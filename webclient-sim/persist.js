// The durable copy of the store's chats and messages, in the page's IndexedDB, so that they live
// through page reloads and program restarts with the same browser profile, as the real client's do.
//
// A write counts only once its transaction has completed: Chromium reports a strict read-write
// transaction complete after it has committed it to disk, so a process killed afterwards keeps it
// (localStorage, by contrast, is written out lazily, seconds later). Transactions run in the order
// they were made, so later writes never overtake earlier ones.
//
// window.WebSim.db: open() -> promise of the database (null when the page cannot keep one: the
// store then lives in the page only), load(db) -> promise of {chats, msgs, delivered} or null when nothing was
// kept, write(db, ops) -> promise that resolves once the change is durable.
(function () {
  'use strict';

  const DB_NAME = 'websim-store';
  const DB_VERSION = 2;
  const STORES = ['chats', 'msgs', 'meta', 'delivered'];

  function open() {
    return new Promise((resolve) => {
      const giveUp = (why) => {
        console.error('websim: chats are not kept: ' + why);
        resolve(null);
      };
      let req;
      try {
        req = indexedDB.open(DB_NAME, DB_VERSION);
      } catch (e) {
        giveUp(e.message || e);
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        const has = (name) => db.objectStoreNames.contains(name);
        if (!has('chats')) db.createObjectStore('chats', { keyPath: 'id' });
        if (!has('msgs')) db.createObjectStore('msgs', { keyPath: 'key' });
        if (!has('meta')) db.createObjectStore('meta');
        // What the service delivered, as the recipients' phones keep it: a deleted chat keeps it.
        if (!has('delivered')) db.createObjectStore('delivered', { keyPath: 'key' });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => giveUp(req.error && req.error.message);
      req.onblocked = () => giveUp('the database is held by another page');
    });
  }

  // What was kept, or null when nothing was (a first start, or after a reset that was not written).
  function load(db) {
    if (!db) return Promise.resolve(null);
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STORES, 'readonly');
      const out = {};
      const read = (store, fn, key) => {
        const req = key === undefined ? tx.objectStore(store)[fn]() : tx.objectStore(store)[fn](key);
        req.onsuccess = () => {
          out[store] = req.result;
        };
      };
      read('meta', 'get', 'kept');
      read('chats', 'getAll');
      read('msgs', 'getAll');
      read('delivered', 'getAll');
      tx.oncomplete = () => resolve(out.meta
        ? { chats: out.chats || [], msgs: out.msgs || [], delivered: out.delivered || [] } : null);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('websim: reading the kept chats was aborted'));
    });
  }

  // ops: {clear, chats: [rows], msgs: [rows], delivered: [rows], dropChats: [ids], dropMsgs: [keys]}
  // (clear also forgets what was delivered). Resolves once
  // durable; without a database at once.
  function write(db, ops) {
    if (!db) return Promise.resolve(false);
    return new Promise((resolve, reject) => {
      let tx;
      try {
        tx = db.transaction(STORES, 'readwrite', { durability: 'strict' });
      } catch (e) {
        reject(e);
        return;
      }
      const chats = tx.objectStore('chats');
      const msgs = tx.objectStore('msgs');
      const meta = tx.objectStore('meta');
      const delivered = tx.objectStore('delivered');
      if (ops.clear) {
        chats.clear();
        msgs.clear();
        delivered.clear();
      }
      for (const id of ops.dropChats || []) chats.delete(id);
      for (const key of ops.dropMsgs || []) msgs.delete(key);
      for (const row of ops.chats || []) chats.put(row);
      for (const row of ops.msgs || []) msgs.put(row);
      for (const row of ops.delivered || []) delivered.put(row);
      meta.put({ at: Date.now() }, 'kept');
      tx.oncomplete = () => resolve(true);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('websim: keeping the chats was aborted'));
    });
  }

  window.WebSim = window.WebSim || {};
  window.WebSim.db = { open: open, load: load, write: write };
})();
