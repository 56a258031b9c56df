// In-page data store of the simulated web client: the account, chats, contacts, groups and
// messages, plus the operations a page script uses to act on them. It is created by app.js when
// the phone is paired (or a saved login is restored) and published as window.Store.
//
// Every operation that leaves the simulated phone (messages, reads, deletions, group changes,
// profile changes) is appended to the outbox, which tests read through SimHooks.sent(); messages
// the service refuses go to the refused list instead (SimHooks.refused()). The failure switches
// of failures.js decide what the service refuses, leaves unanswered or rewrites. Once the
// session has ended nothing leaves the phone any more.
//
// Chats and messages are kept in the page's IndexedDB (persist.js): a store made with what was
// kept starts from it instead of the starting data. A sent message counts (is in the outbox, in
// its chat, gets its acknowledgements) only once its record is durably stored; every later change
// of it is stored before it shows. Other changes (incoming messages, reads, deletions) are stored
// in the order they happen, without waiting. Contacts, groups and statuses come from the starting
// data on every load.
(function () {
  'use strict';

  // ---------------------------------------------------------------------------------------
  // Events, ids, models and collections
  // ---------------------------------------------------------------------------------------

  class Emitter {
    constructor() {
      this._handlers = new Map();
    }
    on(event, fn) {
      if (!this._handlers.has(event)) this._handlers.set(event, []);
      this._handlers.get(event).push(fn);
      return this;
    }
    off(event, fn) {
      const list = this._handlers.get(event);
      if (!list) return this;
      const at = list.indexOf(fn);
      if (at >= 0) list.splice(at, 1);
      return this;
    }
    trigger(event, ...args) {
      const list = (this._handlers.get(event) || []).slice();
      for (const fn of list) {
        // One failing listener must not keep the others (or the store) from working.
        try {
          fn(...args);
        } catch (e) {
          console.error('websim: listener for ' + event + ' failed: ' + e);
        }
      }
    }
  }

  const USER_ID = /^(\d{8,15})@c\.us$/;
  const GROUP_ID = /^(\d{6,25}(?:-\d{1,12})?)@g\.us$/;

  class Wid {
    constructor(serialized) {
      const at = serialized.indexOf('@');
      this.user = serialized.slice(0, at);
      this.server = serialized.slice(at + 1);
      this._serialized = serialized;
    }
    toString() {
      return this._serialized;
    }
    toJSON() {
      return this._serialized;
    }
    isUser() {
      return this.server === 'c.us';
    }
    isGroup() {
      return this.server === 'g.us';
    }
    equals(other) {
      return !!other && String(other) === this._serialized;
    }
    // Accepts a Wid, "digits@c.us", a group id or bare digits; answers null for anything else.
    static from(value) {
      if (value instanceof Wid) return value;
      if (value === null || value === undefined) return null;
      const text = String(value).trim();
      if (/^\d{8,15}$/.test(text)) return new Wid(text + '@c.us');
      if (USER_ID.test(text) || GROUP_ID.test(text)) return new Wid(text);
      return null;
    }
  }

  class Model extends Emitter {
    constructor(attrs) {
      super();
      Object.assign(this, attrs);
    }
    set(attrs) {
      const changed = [];
      for (const key of Object.keys(attrs)) {
        if (this[key] !== attrs[key]) {
          this[key] = attrs[key];
          changed.push(key);
        }
      }
      for (const key of changed) this.trigger('change:' + key, this, this[key]);
      if (changed.length) this.trigger('change', this);
      return this;
    }
  }

  // Message ids are objects; everything else is keyed by its text form.
  const keyOf = (id) => String(id && id._serialized !== undefined ? id._serialized : id);

  class Collection extends Emitter {
    constructor() {
      super();
      this._models = [];
      this._byId = new Map();
    }
    get models() {
      return this._models.slice();
    }
    get length() {
      return this._models.length;
    }
    get(id) {
      return this._byId.get(keyOf(id));
    }
    add(model) {
      const key = keyOf(model.id);
      if (this._byId.has(key)) return this._byId.get(key);
      this._models.push(model);
      this._byId.set(key, model);
      this.trigger('add', model, this);
      return model;
    }
    remove(idOrModel) {
      const model = idOrModel instanceof Model ? idOrModel : this.get(idOrModel);
      if (!model) return undefined;
      this._models.splice(this._models.indexOf(model), 1);
      this._byId.delete(keyOf(model.id));
      this.trigger('remove', model, this);
      return model;
    }
    reset() {
      for (const model of this.models) this.remove(model);
    }
    filter(fn) {
      return this._models.filter(fn);
    }
    find(fn) {
      return this._models.find(fn);
    }
    forEach(fn) {
      this._models.forEach(fn);
    }
    map(fn) {
      return this._models.map(fn);
    }
    toArray() {
      return this.models;
    }
  }

  // ---------------------------------------------------------------------------------------
  // Helpers
  // ---------------------------------------------------------------------------------------

  const now = () => Math.floor(Date.now() / 1000);
  const later = (ms, fn) => new Promise((resolve, reject) => {
    setTimeout(() => {
      try {
        resolve(fn());
      } catch (e) {
        reject(e);
      }
    }, ms);
  });

  function randomHex(bytes) {
    const data = new Uint8Array(bytes);
    crypto.getRandomValues(data);
    return Array.from(data, (b) => b.toString(16).padStart(2, '0')).join('').toUpperCase();
  }

  function formatNumber(user) {
    // +55 11 98888-0001 style; other countries just get the plus sign.
    const m = /^55(\d{2})(\d{4,5})(\d{4})$/.exec(user);
    return m ? '+55 ' + m[1] + ' ' + m[2] + '-' + m[3] : '+' + user;
  }

  function avatarColour(text) {
    let hash = 0;
    for (const ch of text) hash = (hash * 31 + ch.charCodeAt(0)) >>> 0;
    return 'hsl(' + (hash % 360) + ', 45%, 55%)';
  }

  // ---------------------------------------------------------------------------------------
  // The store
  // ---------------------------------------------------------------------------------------

  const NOT_CONNECTED = 'the web client is not connected';

  class SimStore {
    // failures: the switches of failures.js; loseSession(how) ends the session ("logout" or
    // "drop") on the page's side when the switches say so. kept: the chats and messages that were
    // kept ({chats, msgs}), or null to start from data (what was kept is then replaced); db: the
    // promise of the database they are kept in (null inside: kept nowhere).
    constructor(data, session, failures, loseSession, kept, db) {
      this.failures = failures;
      this._db = db || Promise.resolve(null);
      this._seq = 0; // order of the messages over all chats
      this._building = true; // the starting records are written in one go at the end
      this.writing = 0; // changes on their way to the database
      this.retired = false;
      this.loseSession = loseSession || (() => {});
      this.ending = false; // the session is about to end: nothing goes out any more
      this.outbox = [];
      this.refused = [];
      // Every message the service took from this account, kept with the chats (SimHooks.delivered).
      this.delivered = [];
      this.registered = new Map(); // number -> bool, overrides of the default rule
      this.unregistered = new Set(data.unregistered || []);
      this.joinable = new Map();
      this.statuses = new Map();

      const meWid = Wid.from(session.number);
      this.Conn = new Model({
        wid: meWid,
        me: meWid,
        pushname: session.pushname,
        status: data.me.status || '',
        battery: data.me.battery,
        plugged: !!data.me.plugged,
        platform: 'android',
        phone: Object.assign({}, data.me.phone),
        locale: 'pt-BR',
        lc: 'BR',
        lg: 'pt',
        ref: session.ref,
        serverToken: session.serverToken,
        state: 'CONNECTED',
      });
      this.Contact = new Collection();
      this.Chat = new Collection();
      this.Msg = new Collection();
      this.GroupMetadata = new Collection();
      this.ProfilePicThumb = new Collection();
      this.Call = new Collection();

      this.statuses.set(String(meWid), this.Conn.status);
      this._contact(meWid, { name: '', pushname: session.pushname, saved: false, isMe: true });
      for (const c of data.contacts || []) {
        const wid = Wid.from(c.number);
        this._contact(wid, c);
        this.statuses.set(String(wid), c.status || '');
      }
      // With kept chats, a group's chat exists only when it was kept (the account may have left it).
      for (const g of data.groups || []) this._group(g, !kept);
      for (const g of data.joinable || []) this.joinable.set(g.inviteCode, g);
      if (kept) {
        this._restore(kept);
        this._building = false;
        this._sendWaiting();
        return;
      }
      for (const c of data.chats || []) {
        const chat = this._chat(Wid.from(c.id));
        for (const m of c.messages || []) {
          this._message(chat, {
            fromMe: !!m.fromMe,
            type: 'chat',
            body: m.body,
            t: m.t,
            author: m.author ? Wid.from(m.author) : null,
            isNewMsg: false,
            ack: m.fromMe ? 3 : 0,
          });
        }
      }
      this._building = false;
      this.kept = this._save({
        clear: true,
        chats: this.Chat.map((c) => this._chatRow(c)),
        msgs: this.Msg.map((m) => this._msgRow(m)),
      }).catch((e) => {
        console.error('websim: keeping the chats failed: ' + (e && e.message));
        return false;
      });
    }

    // --- keeping chats and messages ----------------------------------------------------------

    // Stores a change; resolves once it is durable. Changes are stored in the order of the calls.
    // A store that was replaced (retire) stores nothing any more: its late acknowledgements must
    // not bring back what its successor replaced.
    _save(ops) {
      if (this.retired) return Promise.resolve(false);
      this.writing++;
      const done = this._db.then((db) => (this.retired ? false : window.WebSim.db.write(db, ops)));
      const settle = () => {
        this.writing--;
      };
      done.then(settle, settle);
      return done;
    }

    retire() {
      this.retired = true;
    }

    // A change that nothing waits for; a failure is only noted.
    _keep(ops) {
      if (this._building) return;
      this._save(ops).catch((e) => console.error('websim: keeping the chats failed: ' + (e && e.message)));
    }

    _chatRow(chat, over) {
      return Object.assign({
        id: String(chat.id),
        t: chat.t,
        unreadCount: chat.unreadCount,
        archive: chat.archive,
        isReadOnly: chat.isReadOnly,
        pin: chat.pin,
        muteExpiration: chat.muteExpiration,
        lastReceivedKey: chat.lastReceivedKey ? chat.lastReceivedKey._serialized : null,
      }, over || {});
    }

    _msgRow(msg, over) {
      return Object.assign({
        key: msg.id._serialized,
        idText: msg.id.id,
        seq: msg.seq,
        chatId: String(msg.chat.id),
        fromMe: msg.fromMe,
        type: msg.type,
        body: msg.body,
        caption: msg.caption,
        t: msg.t,
        author: msg.author ? String(msg.author) : null,
        ack: msg.ack,
        isNewMsg: msg.isNewMsg,
        notifyName: msg.notifyName,
        lat: msg.lat,
        lng: msg.lng,
        loc: msg.loc,
        filename: msg.filename,
        mimetype: msg.mimetype,
        size: msg.size,
        mediaBlob: msg.mediaBlob,
        buttons: msg.buttons,
        extra: msg.extra,
      }, over || {});
    }

    // Chats and messages as they were kept. A group chat whose group the starting data does not
    // know is left out: its group was not kept.
    _restore(kept) {
      this.delivered = (kept.delivered || []).slice();
      const rows = new Map();
      for (const row of kept.chats) {
        const wid = Wid.from(row.id);
        if (!wid || (wid.isGroup() && !this.GroupMetadata.get(wid))) continue;
        rows.set(String(wid), { chat: this._chat(wid), row: row });
      }
      const msgs = kept.msgs.slice().sort((a, b) => a.seq - b.seq);
      for (const m of msgs) {
        const entry = rows.get(m.chatId);
        if (!entry) continue;
        this._addMessage(entry.chat, this._newMessage(entry.chat, Object.assign({}, m, {
          author: m.author ? Wid.from(m.author) : null,
        })));
        this._seq = Math.max(this._seq, m.seq || 0);
      }
      for (const { chat, row } of rows.values()) {
        const last = row.lastReceivedKey ? chat.msgs.get(row.lastReceivedKey) : null;
        chat.set({
          t: row.t,
          unreadCount: row.unreadCount,
          archive: !!row.archive,
          isReadOnly: !!row.isReadOnly,
          pin: row.pin || 0,
          muteExpiration: row.muteExpiration || 0,
          lastReceivedKey: last ? last.id : null,
        });
      }
      this.kept = Promise.resolve(true);
    }

    // Own messages that were still waiting for the service (ack 0) when the page ended go out
    // now, as the real client sends them again once it is back.
    _sendWaiting() {
      const waiting = this.Msg.filter((m) => m.fromMe && m.ack === 0);
      for (const msg of waiting) {
        later(20, () => (this.online() ? this._setAck(msg, 1) : false));
        later(150, () => {
          if (!this.online() || (!msg.chat.isGroup && !this.isRegistered(msg.chat.id.user))) return;
          this._setAck(msg, 2).then((set) => {
            if (set) this.Msg.trigger('change:ack', msg, 2);
          });
        });
      }
    }

    // --- building blocks -------------------------------------------------------------------

    _picture(wid) {
      const existing = this.ProfilePicThumb.get(wid);
      if (existing) return existing;
      const tag = String(1600000000 + (parseInt(wid.user.slice(-6), 10) || 0));
      const base = 'https://media.websim.invalid/pp/' + wid.user;
      return this.ProfilePicThumb.add(new Model({
        id: wid,
        tag: tag,
        eurl: base + '.png?tag=' + tag,
        img: base + '.png?tag=' + tag + '&size=96',
        imgFull: base + '.png?tag=' + tag + '&size=640',
      }));
    }

    _contact(wid, c) {
      const existing = this.Contact.get(wid);
      if (existing) return existing;
      const saved = !!c.saved;
      const contact = new Model({
        id: wid,
        name: saved ? c.name || '' : '',
        pushname: c.pushname || '',
        shortName: saved && c.name ? c.name.split(' ')[0] : '',
        verifiedName: '',
        type: 'in',
        isMe: !!c.isMe,
        isMyContact: saved,
        isUser: wid.isUser(),
        isWAContact: wid.isUser() && this.isRegistered(wid.user),
        isBusiness: false,
        isEnterprise: false,
        isPSA: false,
        isGroup: wid.isGroup(),
        labels: [],
        statusMute: false,
        sectionHeader: saved && c.name ? c.name.charAt(0).toUpperCase() : '',
        profilePicThumb: this._picture(wid),
      });
      Object.defineProperty(contact, 'formattedName', {
        enumerable: true,
        get() {
          return this.name || this.subject || (this.pushname ? '~' + this.pushname : formatNumber(this.id.user));
        },
      });
      return this.Contact.add(contact);
    }

    _group(g, member) {
      const wid = Wid.from(g.id);
      const participants = new Collection();
      for (const p of g.participants) {
        participants.add(new Model({ id: Wid.from(p.number), isAdmin: !!p.admin, isSuperAdmin: !!p.superAdmin }));
      }
      const meta = new Model({
        id: wid,
        subject: g.subject,
        owner: Wid.from(g.owner),
        creation: g.created || now(),
        desc: g.desc || '',
        descId: g.desc ? randomHex(8) : '',
        descOwner: g.desc ? Wid.from(g.owner) : null,
        descTime: g.desc ? g.created || now() : 0,
        restrict: false,
        announce: false,
        inviteCode: g.inviteCode || randomHex(11),
        participants: participants,
        pendingParticipants: new Collection(),
      });
      this.GroupMetadata.add(meta);
      const contact = this._contact(wid, { saved: false });
      contact.subject = g.subject;
      if (member) this._chat(wid).set({ t: meta.creation });
      return meta;
    }

    _chat(wid) {
      const existing = this.Chat.get(wid);
      if (existing) return existing;
      const contact = this.Contact.get(wid) || this._contact(wid, { saved: false });
      const chat = new Model({
        id: wid,
        isGroup: wid.isGroup(),
        kind: wid.isGroup() ? 'group' : 'chat',
        t: 0, // time of the latest message, or of the group's creation
        unreadCount: 0,
        archive: false,
        isReadOnly: false,
        pin: 0,
        muteExpiration: 0,
        notSpam: true,
        modifyTag: 0,
        pendingMsgs: false,
        isAnnounceGrpRestrict: false,
        msgs: new Collection(),
        contact: contact,
        groupMetadata: wid.isGroup() ? this.GroupMetadata.get(wid) : null,
        presence: new Model({ id: wid, chatstates: [] }),
        lastReceivedKey: null,
      });
      Object.defineProperty(chat, 'name', {
        enumerable: true,
        get() {
          return this.contact.formattedName;
        },
      });
      return this.Chat.add(chat);
    }

    // A message of the chat, not yet in it (m.idText and m.seq only for a kept one).
    _newMessage(chat, m) {
      const me = this.Conn.wid;
      const fromMe = !!m.fromMe;
      const idText = m.idText || (fromMe ? '3EB0' : 'SIM0') + randomHex(10);
      const msg = new Model({
        id: {
          fromMe: fromMe,
          remote: chat.id,
          id: idText,
          _serialized: fromMe + '_' + chat.id + '_' + idText,
        },
        seq: m.seq || ++this._seq,
        type: m.type || 'chat',
        body: m.body === undefined ? '' : m.body,
        caption: m.caption || '',
        t: m.t || now(),
        from: fromMe ? me : chat.id,
        to: fromMe ? chat.id : me,
        author: chat.isGroup ? (fromMe ? me : m.author || chat.groupMetadata.owner) : null,
        fromMe: fromMe,
        self: fromMe ? 'out' : 'in',
        ack: m.ack === undefined ? 0 : m.ack,
        invis: false,
        isNewMsg: m.isNewMsg !== false,
        star: false,
        recvFresh: !fromMe && m.isNewMsg !== false,
        broadcast: false,
        isForwarded: false,
        labels: [],
        mentionedJidList: [],
        notifyName: m.notifyName || '',
        isNotification: false,
        lat: m.lat,
        lng: m.lng,
        loc: m.loc || '',
        filename: m.filename || '',
        mimetype: m.mimetype || '',
        size: m.size || 0,
        mediaBlob: m.mediaBlob || '',
        buttons: m.buttons || [],
        extra: m.extra || null,
        chat: chat,
      });
      Object.defineProperty(msg, 'senderObj', {
        enumerable: false,
        get: () => this.Contact.get(msg.author || msg.from) || this._contact(msg.author || msg.from, { saved: false }),
      });
      return msg;
    }

    _addMessage(chat, msg) {
      const fromMe = msg.fromMe;
      chat.msgs.add(msg);
      chat.set({ t: Math.max(chat.t, msg.t) });
      if (!fromMe) {
        chat.set({
          unreadCount: chat.unreadCount + (msg.isNewMsg ? 1 : 0),
          lastReceivedKey: msg.id,
        });
      }
      // Announced last, so that listeners find the chat already up to date.
      this.Msg.add(msg);
      return msg;
    }

    _message(chat, m) {
      const msg = this._addMessage(chat, this._newMessage(chat, m));
      this._keep({ chats: [this._chatRow(chat)], msgs: [this._msgRow(msg)] });
      return msg;
    }

    // A new acknowledgement level of a sent message, shown once it is stored. A message deleted
    // meanwhile is not stored again.
    _setAck(msg, ack) {
      if (!this.Msg.get(msg.id)) return Promise.resolve(false);
      return this._save({ msgs: [this._msgRow(msg, { ack: ack })] }).then(() => {
        if (!this.Msg.get(msg.id)) return false;
        msg.set({ ack: ack });
        return true;
      });
    }

    _entry(op, args) {
      return { op: op, args: JSON.parse(JSON.stringify(args)), at: Date.now() };
    }

    // Everything that leaves the phone passes here, and nothing does once the session is over.
    _record(op, args) {
      this._requireOnline();
      const entry = this._entry(op, args);
      this.outbox.push(entry);
      return entry;
    }

    online() {
      return this.Conn.state === 'CONNECTED' && !this.ending;
    }

    _requireOnline() {
      if (!this.online()) throw new Error(NOT_CONNECTED);
    }

    // A send or a check went through. When the switches end the session after it, the page
    // stops sending at once but the session ends a moment later, so that the answer to this
    // very operation still reaches the page script first.
    _wentThrough() {
      const how = this.failures.wentThrough();
      if (!how) return;
      this.ending = true;
      setTimeout(() => this.loseSession(how), 0);
    }

    // --- numbers ---------------------------------------------------------------------------

    isRegistered(user) {
      if (this.registered.has(user)) return this.registered.get(user);
      if (this.failures.noAccount(user)) return false;
      return /^[1-9]\d{9,14}$/.test(user) && !this.unregistered.has(user);
    }

    // Contacts show whether their number has an account; the switches may have changed that.
    refreshAccounts() {
      this.Contact.forEach((c) => {
        if (c.isUser) c.set({ isWAContact: this.isRegistered(c.id.user) });
      });
    }

    setRegistered(user, yes) {
      this.registered.set(String(user), !!yes);
      const contact = this.Contact.get(Wid.from(user));
      if (contact) contact.set({ isWAContact: !!yes });
    }

    // Looks a number up on the (simulated) server: 200 with the id when it has an account.
    _lookup(wid, delayMs) {
      return later(60 + (delayMs || 0), () => {
        this._requireOnline();
        if (!wid || !wid.isUser()) return { status: 400 };
        return this.isRegistered(wid.user) ? { status: 200, jid: wid } : { status: 404 };
      });
    }

    // The number check a page script makes. The switches may leave it unanswered, answer it
    // late, or answer for the id the service keeps for that number instead of the one asked.
    queryExists(value) {
      const wid = Wid.from(value);
      if (!this.online()) return Promise.reject(new Error(NOT_CONNECTED));
      if (wid && this.failures.silentCheck(wid.user)) return new Promise(() => {});
      const rewritten = wid && wid.isUser() ? this.failures.rewrittenCheck(wid.user) : '';
      const target = rewritten ? Wid.from(rewritten) : wid;
      return this._lookup(target, wid ? this.failures.checkDelay(wid.user) : 0).then((answer) => {
        this._wentThrough();
        return answer;
      });
    }

    // The chat with a person or group; a first message to a registered number opens a new one.
    findChat(value) {
      const wid = Wid.from(value);
      if (!wid) return Promise.reject(new Error('invalid id: ' + value));
      const chat = this.Chat.get(wid);
      if (chat) return Promise.resolve(chat);
      if (wid.isGroup()) return Promise.reject(new Error('not a member of group ' + wid));
      if (!this.online()) return Promise.reject(new Error(NOT_CONNECTED));
      return this._lookup(wid).then((answer) => {
        if (answer.status !== 200) throw new Error('number has no account: ' + wid.user);
        return this._chat(wid);
      });
    }

    // --- sending ---------------------------------------------------------------------------

    // content: {type, body, caption, lat, lng, loc, filename, mimetype, mediaBlob, buttons, extra}
    sendMessage(chat, content) {
      const args = Object.assign({ chatId: String(chat.id) }, content);
      const refusal = !this.online() ? NOT_CONNECTED
        : this.failures.rejectsSend(chat.id.user) ? 'the service refused the message to ' + chat.id : '';
      if (refusal) {
        this.refused.push(Object.assign(this._entry('sendMessage', args), { reason: refusal }));
        return Promise.reject(new Error(refusal));
      }
      // Sent from this client, so nothing new to anyone here. It counts as sent only once it is
      // stored: a page killed before that never sent it.
      const msg = this._newMessage(chat, Object.assign({}, content, { fromMe: true, ack: 0, isNewMsg: false }));
      const delivery = {
        key: msg.id._serialized,
        chatId: String(chat.id),
        type: msg.type || 'chat',
        body: msg.body || '',
        caption: msg.caption || '',
        t: msg.t,
      };
      const stored = this._save({
        chats: [this._chatRow(chat, { t: Math.max(chat.t, msg.t) })],
        msgs: [this._msgRow(msg)],
        delivered: [delivery],
      });
      return stored.then(() => {
        if (!this.online()) {
          // The session ended while it was stored: it stays in its chat, failed.
          return this._save({ msgs: [this._msgRow(msg, { ack: -1 })] }).then(() => {
            msg.ack = -1;
            this._addMessage(chat, msg);
            this.refused.push(Object.assign(this._entry('sendMessage', args), { reason: NOT_CONNECTED }));
            throw new Error(NOT_CONNECTED);
          });
        }
        this.outbox.push(this._entry('sendMessage', args));
        this.delivered.push(delivery);
        this._addMessage(chat, msg);
        // The phone confirms at once, the recipient's phone a moment later.
        later(20, () => this._setAck(msg, 1));
        later(150, () => {
          if (!chat.isGroup && !this.isRegistered(chat.id.user)) return;
          this._setAck(msg, 2).then((set) => {
            if (set) this.Msg.trigger('change:ack', msg, 2);
          });
        });
        this._wentThrough();
        return msg;
      });
    }

    sendSeen(chat) {
      this._record('sendSeen', { chatId: String(chat.id) });
      const read = chat.msgs.filter((m) => !m.fromMe && m.isNewMsg);
      read.forEach((m) => m.set({ isNewMsg: false }));
      chat.set({ unreadCount: 0 });
      this._keep({ chats: [this._chatRow(chat)], msgs: read.map((m) => this._msgRow(m)) });
      return Promise.resolve(true);
    }

    deleteChat(chat) {
      this._record('deleteChat', { chatId: String(chat.id) });
      const gone = chat.msgs.models;
      for (const m of gone) this.Msg.remove(m);
      this.Chat.remove(chat);
      this._keep({ dropChats: [String(chat.id)], dropMsgs: gone.map((m) => m.id._serialized) });
      return Promise.resolve(true);
    }

    clearChat(chat) {
      this._record('clearChat', { chatId: String(chat.id) });
      const gone = chat.msgs.models;
      for (const m of gone) {
        chat.msgs.remove(m);
        this.Msg.remove(m);
      }
      chat.set({ unreadCount: 0 });
      this._keep({ chats: [this._chatRow(chat)], dropMsgs: gone.map((m) => m.id._serialized) });
      return Promise.resolve(true);
    }

    // --- groups ----------------------------------------------------------------------------

    createGroup(subject, participants) {
      const wids = participants.map((p) => Wid.from(p));
      this._record('createGroup', { subject: subject, participants: wids.map(String) });
      return later(80, () => {
        const unknown = wids.filter((w) => !w || !w.isUser() || !this.isRegistered(w.user));
        if (unknown.length) throw new Error('cannot add ' + unknown.map(String).join(','));
        let id;
        do {
          id = '120363' + String(Math.floor(Math.random() * 1e12)).padStart(12, '0');
        } while (this.GroupMetadata.get(id + '@g.us'));
        const me = String(this.Conn.wid.user);
        const meta = this._group({
          id: id + '@g.us',
          subject: subject,
          owner: me,
          created: now(),
          participants: [{ number: me, admin: true, superAdmin: true }].concat(
            wids.map((w) => ({ number: w.user, admin: false }))),
        }, true);
        return meta;
      });
    }

    _groupOf(id) {
      const meta = this.GroupMetadata.get(Wid.from(id));
      if (!meta || !this.Chat.get(meta.id)) throw new Error('not a member of group ' + id);
      return meta;
    }

    _iAmAdmin(meta) {
      const me = meta.participants.get(this.Conn.wid);
      return !!me && me.isAdmin;
    }

    changeParticipants(op, groupId, participants) {
      this._record(op, { groupId: String(groupId), participants: participants.map(String) });
      return later(60, () => {
        const meta = this._groupOf(groupId);
        if (!this._iAmAdmin(meta)) throw new Error('not an admin of ' + groupId);
        for (const p of participants) {
          const wid = Wid.from(p);
          if (!wid || !wid.isUser()) throw new Error('invalid participant ' + p);
          const member = meta.participants.get(wid);
          if (op === 'addParticipants') {
            if (!this.isRegistered(wid.user)) throw new Error('number has no account: ' + wid.user);
            if (!member) meta.participants.add(new Model({ id: wid, isAdmin: false, isSuperAdmin: false }));
          } else if (!member) {
            throw new Error(wid.user + ' is not in the group');
          } else if (op === 'removeParticipants') {
            meta.participants.remove(member);
          } else {
            member.set({ isAdmin: op === 'promoteParticipants' });
          }
        }
        meta.trigger('change:participants', meta);
        return true;
      });
    }

    leaveGroup(groupId) {
      this._record('leaveGroup', { groupId: String(groupId) });
      return later(40, () => {
        const meta = this._groupOf(groupId);
        const me = meta.participants.get(this.Conn.wid);
        if (me) meta.participants.remove(me);
        const chat = this.Chat.get(meta.id);
        chat.set({ isReadOnly: true });
        this._keep({ chats: [this._chatRow(chat)] });
        return true;
      });
    }

    joinGroup(code) {
      this._record('joinGroup', { code: code });
      return later(80, () => {
        const invite = this.joinable.get(code);
        if (!invite) throw new Error('invite code not found');
        this.joinable.delete(code);
        const meta = this._group(invite, true);
        meta.participants.add(new Model({ id: this.Conn.wid, isAdmin: false, isSuperAdmin: false }));
        return meta.id;
      });
    }

    inviteCode(groupId) {
      return later(40, () => {
        const meta = this._groupOf(groupId);
        if (!this._iAmAdmin(meta)) throw new Error('not an admin of ' + groupId);
        return meta.inviteCode;
      });
    }

    revokeInviteCode(groupId) {
      this._record('revokeInviteCode', { groupId: String(groupId) });
      return later(40, () => {
        const meta = this._groupOf(groupId);
        if (!this._iAmAdmin(meta)) throw new Error('not an admin of ' + groupId);
        meta.set({ inviteCode: randomHex(11) });
        return meta.inviteCode;
      });
    }

    // --- own profile -----------------------------------------------------------------------

    setPushname(name) {
      this._record('setPushname', { name: name });
      this.Conn.set({ pushname: name });
      this.Contact.get(this.Conn.wid).set({ pushname: name });
      return Promise.resolve(true);
    }

    setMyStatus(text) {
      this._record('setMyStatus', { status: text });
      this.Conn.set({ status: text });
      this.statuses.set(String(this.Conn.wid), text);
      return Promise.resolve(true);
    }

    getStatus(value) {
      const wid = Wid.from(value);
      return later(40, () => {
        if (!wid || !wid.isUser()) throw new Error('invalid id: ' + value);
        if (!this.isRegistered(wid.user) && !wid.equals(this.Conn.wid)) return { status: 404 };
        const known = this.statuses.get(String(wid));
        return { status: known === undefined ? 'Olá! Eu estou usando o WhatsApp.' : known };
      });
    }

    // --- profile pictures ------------------------------------------------------------------

    // Draws the avatar that the picture address stands for; answers a PNG data address.
    fetchProfilePicture(url) {
      const pic = this.ProfilePicThumb.find((p) => p.eurl === url || p.img === url || p.imgFull === url);
      if (!pic) return Promise.reject(new Error('picture not found: ' + url));
      const size = /size=(\d+)/.exec(url) ? Math.min(640, parseInt(/size=(\d+)/.exec(url)[1], 10)) : 96;
      const contact = this.Contact.get(pic.id);
      const label = contact ? (contact.formattedName.replace(/[^\p{L}\p{N}]/gu, '').charAt(0) || '#') : '#';
      const canvas = document.createElement('canvas'); // never attached to the document
      canvas.width = size;
      canvas.height = size;
      const g = canvas.getContext('2d');
      g.fillStyle = avatarColour(String(pic.id));
      g.beginPath();
      g.arc(size / 2, size / 2, size / 2, 0, 2 * Math.PI);
      g.fill();
      g.fillStyle = '#fff';
      g.font = 'bold ' + Math.round(size * 0.45) + 'px sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(label.toUpperCase(), size / 2, size / 2 + size * 0.03);
      return later(30, () => canvas.toDataURL('image/png'));
    }

    // --- things that happen on the phone's side ----------------------------------------------

    receive(info) {
      const from = Wid.from(info.from);
      if (!from) throw new Error('invalid sender: ' + info.from);
      let chat;
      let author = null;
      if (from.isGroup()) {
        chat = this.Chat.get(from);
        if (!chat) throw new Error('not a member of group ' + from);
        author = Wid.from(info.author || chat.groupMetadata.owner);
      } else {
        chat = this._chat(from);
      }
      const sender = this.Contact.get(author || from) || this._contact(author || from, { saved: false });
      if (info.pushname) sender.set({ pushname: info.pushname });
      const hasPlace = info.lat !== undefined && info.lng !== undefined;
      const msg = this._message(chat, {
        fromMe: false,
        type: info.type || (hasPlace ? 'location' : 'chat'),
        body: info.text === undefined ? '' : String(info.text),
        t: info.t || now(),
        author: author,
        notifyName: sender.pushname,
        lat: hasPlace ? Number(info.lat) : undefined,
        lng: hasPlace ? Number(info.lng) : undefined,
        loc: info.loc || '',
        isNewMsg: true,
      });
      return msg;
    }

    // The account's owner types a message on the phone itself: it shows up here as new.
    sendFromPhone(info) {
      const to = Wid.from(info.to);
      if (!to) throw new Error('invalid recipient: ' + info.to);
      const chat = this.Chat.get(to) || (to.isUser() ? this._chat(to) : null);
      if (!chat) throw new Error('not a member of group ' + to);
      return this._message(chat, {
        fromMe: true,
        type: 'chat',
        body: info.text === undefined ? '' : String(info.text),
        t: info.t || now(),
        ack: 1,
        isNewMsg: true,
      });
    }

    incomingCall(info) {
      const from = Wid.from(info.from);
      if (!from || !from.isUser()) throw new Error('invalid caller: ' + info.from);
      const call = new Model({
        id: randomHex(16),
        peerJid: from,
        isVideo: !!info.isVideo,
        isGroup: false,
        offerTime: now(),
        outgoing: false,
      });
      this.Call.add(call);
      return call;
    }

    setBattery(level, plugged) {
      const attrs = { battery: Math.max(0, Math.min(100, Math.round(Number(level)))) };
      if (plugged !== undefined) attrs.plugged = !!plugged;
      this.Conn.set(attrs);
    }

    unpair() {
      this.Conn.set({ state: 'UNPAIRED' });
    }

    disconnect() {
      this.Conn.set({ state: 'TIMEOUT' });
    }
  }

  window.WebSim = window.WebSim || {};
  window.WebSim.Wid = Wid;
  window.WebSim.Model = Model;
  window.WebSim.Collection = Collection;
  window.WebSim.createStore = (data, session, loseSession, kept, db) =>
    new SimStore(data, session, window.WebSim.failures, loseSession, kept, db);
  window.WebSim.formatNumber = formatNumber;
  window.WebSim.randomHex = randomHex;
})();
