// Failure switches of the simulated service. The real service refuses messages, leaves number
// checks unanswered or answers them late, answers a check with the account's own id rather than
// the one asked (it rewrites mobile numbers), has numbers without an account and ends sessions
// while a program is working. Tests turn these on with SimHooks.failures(...); a person running
// the program against this page turns them on with query parameters of the page address.
// The store (store.js) asks these switches before it acts.
(function () {
  'use strict';

  const SESSION_LOSS = ['logout', 'drop'];

  // "5511988880001", "5511988880001@c.us" and "+55 (11) 98888-0001" name the same number.
  function userOf(value) {
    const text = String(value === undefined || value === null ? '' : value).trim();
    const at = text.indexOf('@');
    return (at < 0 ? text : text.slice(0, at)).replace(/\D/g, '');
  }

  function bad(name, detail) {
    return new Error('websim: failure switch ' + name + ': ' + detail);
  }

  function requireUser(name, value) {
    const user = userOf(value);
    if (!user) throw bad(name, 'not a number: "' + value + '"');
    return user;
  }

  // true (every number) or a list of numbers; a text is a comma-separated list or "all".
  function numberSet(name, value) {
    if (value === undefined || value === null || value === false) return null;
    if (value === true || value === 'all' || value === '*') return true;
    const items = Array.isArray(value) ? value : String(value).split(',');
    const users = new Set();
    for (const item of items) {
      if (String(item).trim() !== '') users.add(requireUser(name, item));
    }
    return users.size ? users : null;
  }

  // {key: value} or a text "key:value,key:value"; keys are numbers ("*" where allowed).
  function numberMap(name, value, readValue, wildcard) {
    if (value === undefined || value === null || value === false) return null;
    let pairs;
    if (typeof value === 'string') {
      pairs = value.split(',').filter((p) => p.trim() !== '').map((p) => {
        const at = p.lastIndexOf(':');
        if (at < 0) throw bad(name, 'expected number:value, got "' + p + '"');
        return [p.slice(0, at), p.slice(at + 1)];
      });
    } else if (typeof value === 'object' && !Array.isArray(value)) {
      pairs = Object.entries(value);
    } else {
      throw bad(name, 'expected an object of number: value');
    }
    const map = new Map();
    for (const [key, v] of pairs) {
      const k = wildcard && String(key).trim() === '*' ? '*' : requireUser(name, key);
      map.set(k, readValue(v));
    }
    return map.size ? map : null;
  }

  function delayMs(name) {
    return (v) => {
      const ms = Number(v);
      if (!Number.isInteger(ms) || ms < 0 || ms > 3600000) throw bad(name, 'not a delay in ms: "' + v + '"');
      return ms;
    };
  }

  function count(name, value) {
    if (value === undefined || value === null || value === '' || value === false) return 0;
    const n = Number(value);
    if (!Number.isInteger(n) || n < 1) throw bad(name, 'not a whole number above 0: "' + value + '"');
    return n;
  }

  const KNOWN = ['rejectSend', 'checkSilent', 'slowCheck', 'rewriteCheck', 'noAccount', 'loseSessionAfter',
    'loseSessionBy'];

  // Reads a whole set of switches; throws on the first bad one and changes nothing then.
  function parse(switches) {
    const s = switches || {};
    for (const key of Object.keys(s)) {
      if (KNOWN.indexOf(key) < 0) throw bad(key, 'unknown (known: ' + KNOWN.join(', ') + ')');
    }
    const by = s.loseSessionBy === undefined || s.loseSessionBy === '' ? 'logout' : String(s.loseSessionBy);
    if (SESSION_LOSS.indexOf(by) < 0) throw bad('loseSessionBy', 'expected logout or drop, got "' + by + '"');
    return {
      rejectSend: numberSet('rejectSend', s.rejectSend),
      checkSilent: numberSet('checkSilent', s.checkSilent),
      slowCheck: numberMap('slowCheck', s.slowCheck, delayMs('slowCheck'), true),
      rewriteCheck: numberMap('rewriteCheck', s.rewriteCheck, (v) => requireUser('rewriteCheck', v), false),
      noAccount: numberSet('noAccount', s.noAccount),
      loseSessionAfter: count('loseSessionAfter', s.loseSessionAfter),
      loseSessionBy: by,
    };
  }

  function matches(set, user) {
    return set === true || (!!set && set.has(user));
  }

  let current = parse({});
  let done = 0; // sends and checks that went through since the switches were set
  let lost = false; // the session loss of the current switches has happened

  const failures = {
    // Replaces every switch (so {} turns them all off) and answers them as set.
    set(switches) {
      current = parse(switches);
      done = 0;
      lost = false;
      return failures.get();
    },

    // The switches in force, as plain data: lists of numbers, maps of number to value.
    get() {
      const list = (set) => (set === true ? true : set ? Array.from(set) : null);
      const object = (map) => (map ? Object.fromEntries(map) : null);
      return {
        rejectSend: list(current.rejectSend),
        checkSilent: list(current.checkSilent),
        slowCheck: object(current.slowCheck),
        rewriteCheck: object(current.rewriteCheck),
        noAccount: list(current.noAccount),
        loseSessionAfter: current.loseSessionAfter,
        loseSessionBy: current.loseSessionBy,
      };
    },

    // The switches named in the page address, e.g. ?rejectSend=5511988880001&loseSessionAfter=3.
    fromQuery(params) {
      const switches = {};
      for (const key of KNOWN) {
        if (params.has(key)) switches[key] = params.get(key);
      }
      return switches;
    },

    rejectsSend: (id) => matches(current.rejectSend, userOf(id)),
    silentCheck: (id) => matches(current.checkSilent, userOf(id)),
    noAccount: (id) => matches(current.noAccount, userOf(id)),
    // Extra milliseconds before a check of this number is answered.
    checkDelay(id) {
      const map = current.slowCheck;
      if (!map) return 0;
      const user = userOf(id);
      return map.has(user) ? map.get(user) : map.has('*') ? map.get('*') : 0;
    },
    // The number the service answers a check of this number with ('' when not rewritten).
    rewrittenCheck(id) {
      const map = current.rewriteCheck;
      return (map && map.get(userOf(id))) || '';
    },

    // Counts one send or answered check; answers "logout" or "drop" when the session is to end
    // now, '' otherwise. The loss happens once per setting of the switches.
    wentThrough() {
      done++;
      if (lost || !current.loseSessionAfter || done < current.loseSessionAfter) return '';
      lost = true;
      return current.loseSessionBy;
    },
  };

  window.WebSim = window.WebSim || {};
  window.WebSim.failures = failures;
})();
