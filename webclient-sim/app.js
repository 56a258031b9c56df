// The simulated web client: pairing page with a live QR code, logged-in view over window.Store,
// the saved login in localStorage, the chats kept in IndexedDB (persist.js), the failure switches
// of the address, and the hooks tests use (window.SimHooks).
(function () {
  'use strict';

  const SESSION_KEY = 'websim.session';
  const params = new URLSearchParams(location.search);
  const data = window.SIM_DATA;
  const config = {
    number: params.get('me') || data.me.number,
    pushname: params.get('name') || data.me.pushname,
    // The real client renews its code every 20 s or so; a shorter default keeps tests quick.
    qrInterval: Math.max(500, parseInt(params.get('qrInterval') || '5000', 10) || 5000),
    // Start from the starting data even when chats were kept (tests that need them).
    freshStore: params.get('freshStore') === '1',
    // A phone outside the page: the address of a file with the code text the phone read.
    phone: params.get('phone') || '',
  };
  // The database the chats are kept in; opened once per page.
  const db = window.WebSim.db.open();

  // Page titles. The page host takes the page as logged in on the fourth title of a document, the
  // start of the load counting as the first (the page address). On a first load the
  // browser reports the page address as the first title and the document title as the second;
  // the pairing page adds one more and pairing brings the fourth. Renewing the code changes no
  // title. A restored login runs through all four by itself.
  const TITLE_PAIRING = 'Conectar ao WhatsApp Web';
  const TITLE_SYNCING = 'Sincronizando conversas';
  const TITLE_READY = 'WhatsApp Web';

  const state = {
    phase: 'starting', // starting | qr | syncing | ready | unpaired | offline
    token: '',
    qrDataUrl: '',
    renewals: 0,
    qrTimer: 0,
    titles: [document.title],
    calls: [],
    selected: null,
    session: null,
  };

  const $ = (sel) => document.querySelector(sel);

  function setTitle(text) {
    if (document.title === text) return;
    document.title = text;
    state.titles.push(text);
  }

  function unreadTitle() {
    if (state.phase !== 'ready' || !window.Store) return;
    const unread = window.Store.Chat.filter((c) => c.unreadCount > 0).length;
    setTitle(unread ? '(' + unread + ') ' + TITLE_READY : TITLE_READY);
  }

  // ---------------------------------------------------------------------------------------
  // Saved login
  // ---------------------------------------------------------------------------------------

  function loadSession() {
    try {
      const s = JSON.parse(localStorage.getItem(SESSION_KEY) || 'null');
      return s && /^\d{8,15}$/.test(s.number) ? s : null;
    } catch (e) {
      return null;
    }
  }

  function saveSession(session) {
    localStorage.setItem(SESSION_KEY, JSON.stringify(session));
  }

  function dropSession() {
    localStorage.removeItem(SESSION_KEY);
  }

  // ---------------------------------------------------------------------------------------
  // QR code
  // ---------------------------------------------------------------------------------------

  function base64Random(bytes) {
    const raw = new Uint8Array(bytes);
    crypto.getRandomValues(raw);
    return btoa(String.fromCharCode.apply(null, raw));
  }

  // Same shape as the real client's code text: a reference and three keys, comma-separated.
  function newToken() {
    return '2@' + base64Random(45) + ',' + base64Random(32) + ',' + base64Random(32) + ',' +
      base64Random(32) + ',1';
  }

  function drawQr(canvas, text) {
    const qr = qrcode(0, 'L');
    qr.addData(text, 'Byte');
    qr.make();
    const count = qr.getModuleCount();
    const quiet = 4;
    const cell = Math.max(2, Math.floor(canvas.width / (count + 2 * quiet)));
    const offset = Math.floor((canvas.width - cell * count) / 2);
    const g = canvas.getContext('2d');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.fillStyle = '#122e31';
    for (let r = 0; r < count; r++) {
      for (let c = 0; c < count; c++) {
        if (qr.isDark(r, c)) g.fillRect(offset + c * cell, offset + r * cell, cell, cell);
      }
    }
  }

  function renewQr() {
    const canvas = $('#qr canvas');
    if (!canvas || state.phase !== 'qr') return;
    state.token = newToken();
    drawQr(canvas, state.token);
    state.qrDataUrl = canvas.toDataURL('image/png');
    state.renewals++;
    canvas.setAttribute('data-ref', state.token);
  }

  function showPairing() {
    state.phase = 'qr';
    window.clearInterval(state.qrTimer);
    $('#main').hidden = true;
    $('#landing').hidden = false;
    const holder = $('#qr');
    holder.textContent = '';
    // The code lives in the first (and only) canvas of the document while it shows.
    const canvas = document.createElement('canvas');
    canvas.width = 264;
    canvas.height = 264;
    canvas.setAttribute('aria-label', 'Scan me!');
    holder.appendChild(canvas);
    renewQr();
    state.qrTimer = window.setInterval(renewQr, config.qrInterval);
    setTitle(TITLE_PAIRING);
    askPhone();
  }

  // The phone outside the page pairs only with the code on screen now, as the service does. It
  // leaves the text it read in a file, which a file:// page may read (Qt WebEngine keeps such a
  // page from remote addresses by default).
  function askPhone() {
    if (!config.phone || state.phase !== 'qr') return;
    const xhr = new XMLHttpRequest();
    xhr.onloadend = () => {
      const text = (xhr.responseText || '').trim();
      if (text && text === state.token) pair();
      if (state.phase === 'qr') window.setTimeout(askPhone, 500);
    };
    try {
      xhr.open('GET', config.phone);
      xhr.send();
    } catch (e) {
      if (state.phase === 'qr') window.setTimeout(askPhone, 500);
    }
  }

  function removeQr() {
    window.clearInterval(state.qrTimer);
    state.qrTimer = 0;
    $('#qr').textContent = '';
    state.token = '';
    state.qrDataUrl = '';
  }

  // ---------------------------------------------------------------------------------------
  // Logging in and out
  // ---------------------------------------------------------------------------------------

  // kept: the chats and messages kept from before, or null to start again from the starting data
  // (what was kept is then replaced).
  function startStore(session, kept) {
    if (window.Store && typeof window.Store.retire === 'function') window.Store.retire();
    const store = window.WebSim.createStore(data, session, loseSession, kept, db);
    state.session = session;
    window.Store = store;
    store.Msg.on('add', () => {
      render();
      unreadTitle();
    });
    store.Chat.on('remove', render);
    store.Chat.on('add', render);
    store.Conn.on('change:battery', render);
    return store;
  }

  function pair() {
    if (state.phase !== 'qr') return false;
    const session = {
      number: config.number,
      pushname: config.pushname,
      ref: state.token.split(',')[0],
      serverToken: window.WebSim.randomHex(20),
      pairedAt: Date.now(),
    };
    saveSession(session);
    removeQr();
    // A new pairing starts from the starting data, as after the host's logout.
    startStore(session, null);
    enterReady();
    return true;
  }

  // What was kept, unless the address asks for the starting data.
  function keptChats() {
    if (config.freshStore) return Promise.resolve(null);
    return db.then((d) => window.WebSim.db.load(d)).catch((e) => {
      console.error('websim: the kept chats could not be read: ' + (e && e.message));
      return null;
    });
  }

  function enterReady() {
    state.phase = 'ready';
    $('#landing').hidden = true;
    $('#main').hidden = false;
    setTitle(TITLE_READY);
    render();
  }

  function restore(session) {
    // A saved login skips the code: the client syncs and opens straight into the chats.
    state.phase = 'syncing';
    $('#landing').hidden = true;
    $('#sync').hidden = false;
    window.setTimeout(() => keptChats().then((kept) => {
      setTitle(TITLE_SYNCING);
      startStore(session, kept);
      window.setTimeout(() => {
        $('#sync').hidden = true;
        enterReady();
      }, 150);
    }), 150);
  }

  function logoutFromPhone() {
    if (state.phase !== 'ready') return false;
    dropSession();
    state.phase = 'unpaired';
    window.Store.unpair();
    // Like the real client, the pairing page comes back after a moment.
    window.setTimeout(showPairing, 1000);
    return true;
  }

  // The connection to the service is gone (network down, the account opened elsewhere): the
  // session ends, but the saved login stays, so the next start comes back without a code.
  function dropConnection() {
    if (state.phase !== 'ready') return false;
    state.phase = 'offline';
    window.Store.disconnect();
    $('#me').textContent = 'Sem conexão com o serviço';
    return true;
  }

  function loseSession(how) {
    return how === 'drop' ? dropConnection() : logoutFromPhone();
  }

  // Switches named in the page address. A bad one is reported on the console (the host logs
  // such lines) and leaves every switch off, so a typo never runs a different failure.
  function failuresFromAddress() {
    const failures = window.WebSim.failures;
    try {
      failures.set(failures.fromQuery(params));
    } catch (e) {
      console.error(String(e.message || e));
      failures.set({});
    }
  }

  function setFailures(switches) {
    const now = window.WebSim.failures.set(switches);
    if (window.Store) window.Store.refreshAccounts();
    return now;
  }

  // ---------------------------------------------------------------------------------------
  // Logged-in view
  // ---------------------------------------------------------------------------------------

  function el(tag, cls, text) {
    const node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function timeText(t) {
    const d = new Date(t * 1000);
    return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
  }

  function messageText(m) {
    if (m.type === 'location') return '📍 ' + (m.loc || m.lat + ', ' + m.lng) + (m.body ? ' ' + m.body : '');
    if (m.type === 'image') return '🖼 ' + (m.caption || m.filename || 'imagem');
    if (m.type === 'vcard') return '👤 ' + (m.body || 'contato');
    if (m.type === 'poll_creation') return '📊 ' + m.body;
    return m.body;
  }

  function render() {
    const store = window.Store;
    if (!store || state.phase !== 'ready') return;
    $('#me').textContent = store.Conn.pushname + ' · ' + window.WebSim.formatNumber(store.Conn.wid.user) +
      ' · bateria ' + store.Conn.battery + '%';
    const list = $('#chats');
    list.textContent = '';
    const chats = store.Chat.models.sort((a, b) => b.t - a.t);
    for (const chat of chats) {
      const item = el('li', 'chat' + (state.selected === String(chat.id) ? ' selected' : ''));
      const last = chat.msgs.models[chat.msgs.length - 1];
      item.appendChild(el('span', 'name', chat.name));
      item.appendChild(el('span', 'preview', last ? messageText(last) : ''));
      if (chat.unreadCount > 0) item.appendChild(el('span', 'badge', String(chat.unreadCount)));
      item.addEventListener('click', () => {
        state.selected = String(chat.id);
        render();
      });
      list.appendChild(item);
    }
    const pane = $('#messages');
    pane.textContent = '';
    const chat = state.selected ? store.Chat.get(state.selected) : null;
    $('#chat-title').textContent = chat ? chat.name : 'Selecione uma conversa';
    if (chat) {
      for (const m of chat.msgs.models) {
        const bubble = el('div', 'msg ' + (m.fromMe ? 'out' : 'in'));
        bubble.appendChild(el('span', 'text', messageText(m)));
        bubble.appendChild(el('span', 'time', timeText(m.t) + (m.fromMe ? ' ' + '✓'.repeat(Math.min(2, m.ack)) : '')));
        pane.appendChild(bubble);
      }
    }
  }

  // ---------------------------------------------------------------------------------------
  // Recorder of the calls a page script receives from outside
  // ---------------------------------------------------------------------------------------

  function plain(value) {
    try {
      return value === undefined ? null : JSON.parse(JSON.stringify(value));
    } catch (e) {
      return String(value);
    }
  }

  function recorder(name, fn) {
    return function (...args) {
      state.calls.push({ fn: name, args: args.map(plain), at: Date.now() });
      return fn.apply(this, args);
    };
  }

  // window.WAPI is watched so that every call into it is logged with its exact arguments; the
  // script itself never notices (it reads and writes the object as usual).
  function watchApi() {
    let proxy;
    const wrapped = new Map();
    Object.defineProperty(window, 'WAPI', {
      configurable: true,
      enumerable: true,
      get: () => proxy,
      set: (value) => {
        wrapped.clear();
        proxy = value && typeof value === 'object' ? new Proxy(value, {
          get(obj, prop, receiver) {
            const v = Reflect.get(obj, prop, receiver);
            if (typeof v !== 'function' || typeof prop !== 'string') return v;
            if (!wrapped.has(v)) wrapped.set(v, recorder(prop, v));
            return wrapped.get(v);
          },
        }) : value;
      },
    });
    // The host clears the console with a bare console.clear(); it is logged like the calls above.
    console.clear = recorder('console.clear', console.clear.bind(console));
    for (const name of ['getMyNumber', 'startMonitor', 'stopMonitor']) {
      let fn;
      Object.defineProperty(window, name, {
        configurable: true,
        enumerable: true,
        get: () => fn,
        set: (value) => {
          fn = typeof value === 'function' ? recorder(name, value) : value;
        },
      });
    }
  }

  // ---------------------------------------------------------------------------------------
  // Simulated phone controls (for people trying the page by hand)
  // ---------------------------------------------------------------------------------------

  function wireControls() {
    $('#pair').addEventListener('click', pair);
    $('#phone-send').addEventListener('click', () => {
      const from = $('#phone-from').value;
      const text = $('#phone-text').value;
      try {
        window.SimHooks.receive({ from: from, text: text });
        $('#phone-text').value = '';
      } catch (e) {
        $('#phone-error').textContent = String(e.message || e);
      }
    });
    $('#phone-call').addEventListener('click', () => window.SimHooks.call($('#phone-from').value));
    $('#phone-battery').addEventListener('change', (ev) => window.SimHooks.setBattery(ev.target.value));
    $('#phone-logout').addEventListener('click', logoutFromPhone);
  }

  // ---------------------------------------------------------------------------------------
  // Hooks for tests
  // ---------------------------------------------------------------------------------------

  function requireStore() {
    if (state.phase !== 'ready' || !window.Store) throw new Error('websim: not logged in');
    return window.Store;
  }

  window.SimHooks = {
    phase: () => state.phase,
    // Token and PNG of the code on screen, read together so they always belong to each other.
    qr: () => ({ token: state.token, dataUrl: state.qrDataUrl, renewals: state.renewals }),
    pair: pair,
    logoutFromPhone: logoutFromPhone,
    dropConnection: dropConnection,
    // No argument: the switches in force. With one: replaces all of them (see README).
    failures: (switches) => (switches === undefined ? window.WebSim.failures.get() : setFailures(switches)),
    titles: () => state.titles.slice(),
    // info: {from, text, t, lat, lng, loc, pushname, author}; answers the new message's id.
    receive: (info) => requireStore().receive(info || {}).id._serialized,
    // info: {to, text, t}: a message the owner sends from the phone itself.
    sendFromPhone: (info) => requireStore().sendFromPhone(info || {}).id._serialized,
    call: (from, isVideo) => requireStore().incomingCall({ from: from, isVideo: isVideo }).id,
    setBattery: (level, plugged) => requireStore().setBattery(level, plugged),
    setRegistered: (number, yes) => requireStore().setRegistered(number, yes),
    calls: () => state.calls.slice(),
    sent: () => (window.Store ? window.Store.outbox.slice() : []),
    refused: () => (window.Store ? window.Store.refused.slice() : []),
    clearLogs: () => {
      state.calls.length = 0;
      if (window.Store) {
        window.Store.outbox.length = 0;
        window.Store.refused.length = 0;
      }
    },
    unreadCount: () => requireStore().Chat.models.reduce((n, c) => n + c.unreadCount, 0),
    // The chats start again from the starting data, in the page and in what is kept; the logs are
    // kept. Answers true.
    resetStore: () => {
      const old = requireStore();
      const store = startStore(state.session, null);
      store.outbox.push(...old.outbox);
      store.refused.push(...old.refused);
      state.selected = null;
      render();
      return true;
    },
    // Every message the service took from this account since the store started (its first
    // pairing or a reset), kept in the profile: {key, chatId, type, body, caption, t}. A chat
    // deleted afterwards keeps its entries, as the recipients' phones keep the messages.
    delivered: () => requireStore().delivered.slice(),
    // Changes of the store on their way to the database (0: everything shown is kept).
    writing: () => (window.Store ? window.Store.writing : 0),
  };

  // ---------------------------------------------------------------------------------------
  // Start
  // ---------------------------------------------------------------------------------------

  watchApi();
  failuresFromAddress();
  document.addEventListener('DOMContentLoaded', () => {
    wireControls();
    const session = loadSession();
    if (session) {
      restore(session);
      return;
    }
    // A short start-up pause, as the real client shows its splash before the code.
    window.setTimeout(showPairing, 200);
  });
})();
