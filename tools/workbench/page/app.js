// The workbench page: a ticket form made from the ticket's JSON Schema, the JSON view beside it,
// and the preview, findings and device panels, all over the server's JSON API.
'use strict';

const token = new URLSearchParams(location.search).get('token');
const $ = (id) => document.getElementById(id);

// ---- talking to the server ----

function api(path, body, extra) {
  const headers = token ? { 'X-Workbench-Token': token } : {};
  const init = Object.assign({ method: body === undefined ? 'GET' : 'POST', headers }, extra || {});
  if (typeof body === 'string') headers['Content-Type'] = 'application/json';
  if (body instanceof Uint8Array) headers['Content-Type'] = 'application/octet-stream';
  if (body !== undefined) init.body = body;
  return fetch(path, init);
}

async function apiJson(path, body, extra) {
  const response = await api(path, body, extra);
  const text = await response.text();
  let data;
  try { data = JSON.parse(text); } catch (e) { data = { error: { path: '(request)', message: text || response.statusText } }; }
  return { status: response.status, data };
}

function saveBlob(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function setStatus(text, bad) {
  const s = $('status');
  s.textContent = text;
  s.className = 'status' + (bad ? ' problem' : '');
}

function element(tag, attributes, children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes || {})) {
    if (k === 'text') e.textContent = v; else e.setAttribute(k, v);
  }
  for (const c of children || []) e.appendChild(c);
  return e;
}

// ---- the ticket and its paths ----

let ticket = {};
let schema = null;
let settings = {};
const fields = new Map();  // path ("misc.plexity", "pageProgram[0].pageCount") -> field

function pathOf(parts) {
  return parts.reduce((p, k) => typeof k === 'number' ? `${p}[${k}]` : (p ? `${p}.${k}` : k), '');
}

function getAt(parts) {
  let v = ticket;
  for (const k of parts) { if (v === undefined || v === null) return undefined; v = v[k]; }
  return v;
}

// Sets the value at parts (undefined removes it; objects left empty go too).
function setAt(parts, value) {
  let holder = ticket;
  const chain = [];
  for (const k of parts.slice(0, -1)) {
    if (typeof holder[k] !== 'object' || holder[k] === null) holder[k] = {};
    chain.push([holder, k]);
    holder = holder[k];
  }
  const last = parts[parts.length - 1];
  if (value === undefined) delete holder[last]; else holder[last] = value;
  for (const [h, k] of chain.reverse()) {
    if (!Array.isArray(h[k]) && Object.keys(h[k]).length === 0) delete h[k];
  }
}

// ---- the schema ----

function resolve(s) {
  let description = s.description;
  while (s.$ref) {
    s = schema.$defs[s.$ref.replace('#/$defs/', '')];
    description = description || s.description;
  }
  return Object.assign({}, s, { description });
}

// What kind of control a setting takes: text, boolean, integer, enumeration, record or ranges.
function kindOf(property) {
  if (property.type === 'string') return { kind: 'text' };
  if (property.type === 'boolean') return { kind: 'boolean' };
  if (property.type === 'array') return { kind: 'ranges', record: property.items.$ref.replace('#/$defs/', '') };
  const name = property.$ref ? property.$ref.replace('#/$defs/', '') : '';
  const def = resolve(property);
  if (def.properties) return { kind: 'record', record: name };
  const names = (def.anyOf || []).filter((a) => a.enum).flatMap((a) => a.enum);
  return names.length ? { kind: 'enumeration', names, help: def.description } : { kind: 'integer', help: def.description || property.description };
}

function recordName(property) {
  return property.$ref.replace('#/$defs/', '');
}

function helpOf(record, key, kind) {
  const s = (settings[record] || {})[key] || {};
  return [s.type, s.unit, s.accepted, kind.help].filter(Boolean).join('; ');
}

// ---- the form ----

// What an empty control shows: the default that the schema states for the setting (what leaving
// it out means), else that it is not set.
function emptyText(property) {
  return property.default === undefined ? 'not set' : `default: ${property.default}`;
}

// The control of one setting; reading it back gives the JSON value (a text that is not a whole
// number goes as a text, so that the reader names the problem).
function control(kind, property, parts, onChange) {
  let input;
  if (kind.kind === 'boolean' || kind.kind === 'enumeration') {
    input = element('select');
    input.appendChild(element('option', { value: '', text: `(${emptyText(property)})` }));
    const names = kind.kind === 'boolean' ? ['true', 'false'] : kind.names;
    for (const n of names) input.appendChild(element('option', { value: n, text: n }));
  } else {
    input = element('input', { type: 'text', placeholder: emptyText(property) });
  }
  input.id = 'f-' + pathOf(parts);
  const read = () => {
    const t = input.value;
    if (t === '') return undefined;
    if (kind.kind === 'boolean') return t === 'true';
    if (kind.kind === 'integer' || kind.kind === 'enumeration') return /^-?\d+$/.test(t.trim()) ? Number(t.trim()) : t;
    return t;
  };
  const write = (v) => {
    const t = v === undefined || v === null ? '' : String(v);
    if (input.tagName === 'SELECT' && t !== '' && ![...input.options].some((o) => o.value === t)) {
      input.appendChild(element('option', { value: t, text: t }));
    }
    input.value = t;
  };
  input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => onChange(read()));
  return { input, write };
}

function addField(container, record, key, property, parts) {
  const kind = kindOf(property);
  const path = pathOf(parts);
  const { input, write } = control(kind, property, parts, (v) => { setAt(parts, v); edited(); });
  const help = helpOf(record, key, kind);
  const row = element('div', { class: 'field', title: help });
  row.appendChild(element('label', { for: input.id, text: key }));
  const unit = ((settings[record] || {})[key] || {}).unit;
  row.appendChild(element('div', { class: 'control' }, [input].concat(unit ? [element('span', { class: 'unit', text: unit })] : [])));
  container.appendChild(row);
  fields.set(path, { row, input, write: () => write(getAt(parts)) });
}

// One fieldset per record; nested records (misc.pageNumbers) inside it, the page program as a
// table of ranges.
function addRecord(container, title, record, parts, scalarsOnly) {
  const set = element('fieldset', {}, [element('legend', { text: title })]);
  const def = record === 'TicketSettings' ? schema : schema.$defs[record];
  for (const [key, property] of Object.entries(def.properties)) {
    if (key === '$schema') continue;
    const kind = kindOf(property);
    if (kind.kind === 'record') {
      if (!scalarsOnly) addRecord(set, key, recordName(property), parts.concat([key]), false);
    } else if (kind.kind === 'ranges') {
      continue;
    } else {
      addField(set, record, key, property, parts.concat([key]));
    }
  }
  container.appendChild(set);
  fields.set(pathOf(parts) || '(ticket)', { row: set, input: null, write: () => {} });
}

const rangeColumns = ['pageRangeStart', 'pageRangeEnd', 'pageCount', 'pageRangeType'];
const maxShownRanges = 200;

function buildRanges(set) {
  const def = schema.$defs.PageRangeSettings;
  const table = element('table', { class: 'ranges', id: 'ranges' });
  const head = element('tr', {}, rangeColumns.map((c) => element('th', { text: c, title: helpOf('PageRangeSettings', c, kindOf(def.properties[c])) })));
  head.appendChild(element('th', { text: 'settings', title: 'the range\'s own misc, finishing and media, as JSON' }));
  head.appendChild(element('th'));
  table.appendChild(element('thead', {}, [head]));
  table.appendChild(element('tbody'));
  set.appendChild(table);
  const more = element('div', { class: 'muted', id: 'ranges-more' });
  set.appendChild(more);
  const add = element('button', { type: 'button', id: 'add-range', text: 'Add range' });
  add.addEventListener('click', () => {
    const ranges = Array.isArray(ticket.pageProgram) ? ticket.pageProgram : [];
    ranges.push({});
    ticket.pageProgram = ranges;
    fillForm();
    edited();
  });
  set.appendChild(add);
}

function fillRanges() {
  const def = schema.$defs.PageRangeSettings;
  const body = document.querySelector('#ranges tbody');
  body.textContent = '';
  for (const path of [...fields.keys()]) if (path.startsWith('pageProgram[')) fields.delete(path);
  const ranges = Array.isArray(ticket.pageProgram) ? ticket.pageProgram : [];
  ranges.slice(0, maxShownRanges).forEach((range, i) => {
    const tr = element('tr');
    for (const c of rangeColumns) {
      const parts = ['pageProgram', i, c];
      const property = def.properties[c];
      const { input, write } = control(kindOf(property), property, parts, (v) => { setAt(parts, v); edited(); });
      write(getAt(parts));
      const td = element('td', {}, [input]);
      tr.appendChild(td);
      fields.set(pathOf(parts), { row: td, input, write: () => write(getAt(parts)) });
    }
    const nested = {};
    for (const k of Object.keys(range || {})) if (!rangeColumns.includes(k)) nested[k] = range[k];
    const extra = element('input', { type: 'text', placeholder: '{}' });
    extra.value = Object.keys(nested).length ? JSON.stringify(nested) : '';
    extra.addEventListener('change', () => {
      try {
        const parsed = extra.value.trim() ? JSON.parse(extra.value) : {};
        const kept = {};
        for (const c of rangeColumns) if (range[c] !== undefined) kept[c] = range[c];
        ticket.pageProgram[i] = Object.assign(kept, parsed);
        extra.classList.remove('invalid');
        edited();
      } catch (e) { extra.classList.add('invalid'); }
    });
    tr.appendChild(element('td', {}, [extra]));
    const remove = element('button', { type: 'button', text: '×', title: 'remove this range' });
    remove.addEventListener('click', () => {
      ticket.pageProgram.splice(i, 1);
      if (ticket.pageProgram.length === 0) delete ticket.pageProgram;
      fillForm();
      edited();
    });
    tr.appendChild(element('td', {}, [remove]));
    fields.set(pathOf(['pageProgram', i]), { row: tr, input: null, write: () => {} });
    body.appendChild(tr);
  });
  $('ranges-more').textContent = ranges.length > maxShownRanges
    ? `… and ${ranges.length - maxShownRanges} more ranges (${ranges.length} in all): edit them in the JSON view` : '';
}

function buildForm() {
  const form = $('ticket-form');
  addRecord(form, 'Job', 'TicketSettings', [], true);
  for (const [key, property] of Object.entries(schema.properties)) {
    const kind = kindOf(property);
    if (kind.kind === 'record') addRecord(form, key, recordName(property), [key], false);
  }
  const set = element('fieldset', {}, [element('legend', { text: 'pageProgram' })]);
  buildRanges(set);
  form.appendChild(set);
  fields.set('pageProgram', { row: set, input: null, write: () => {} });
}

function fillForm() {
  fillRanges();
  for (const f of fields.values()) f.write();
}

// ---- marks of invalid values ----

function clearMarks() {
  for (const e of document.querySelectorAll('.invalid')) e.classList.remove('invalid');
  for (const e of document.querySelectorAll('#ticket-form .message')) e.remove();
}

// Marks the field of the reader's path (or the nearest record that holds it) with its message.
function parentPath(p) {
  const q = p.replace(/(\.[^.[\]]*|\[\d+\])$/, '');
  return q === p ? '' : q;
}

function mark(path, message) {
  let p = path;
  while (p && !fields.has(p)) p = parentPath(p);
  const f = fields.get(p) || fields.get('(ticket)');
  f.row.classList.add('invalid');
  const note = element('div', { class: 'message', text: `${path}: ${message}` });
  if (f.row.tagName === 'TD' || f.row.tagName === 'TR') {
    f.row.closest('fieldset').appendChild(note);
  } else {
    f.row.appendChild(note);
  }
  if (f.input) f.input.classList.add('invalid');
  f.row.scrollIntoView({ block: 'nearest' });
}

// ---- the JSON view ----

function showJson() {
  $('json').value = JSON.stringify(ticket, null, 2) + '\n';
  $('json').classList.remove('invalid');
  $('json-problem').textContent = '';
}

function jsonEdited() {
  try {
    const parsed = JSON.parse($('json').value);
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) throw new Error('a ticket is a JSON object');
    ticket = parsed;
    $('json').classList.remove('invalid');
    $('json-problem').textContent = '';
    fillForm();
    scheduleRender();
  } catch (e) {
    $('json').classList.add('invalid');
    $('json-problem').textContent = 'JSON: ' + e.message;
  }
}

// ---- live preview and findings ----

let renderTimer = null;
let renderSequence = 0;
let renderAbort = null;
let jdfText = '';

function edited() {
  showJson();
  scheduleRender();
}

function scheduleRender() {
  clearTimeout(renderTimer);
  renderTimer = setTimeout(render, 250);
}

// The last request wins: an earlier one is aborted, and an answer that is not the latest is
// dropped.
async function render() {
  const sequence = ++renderSequence;
  if (renderAbort) renderAbort.abort();
  renderAbort = new AbortController();
  setStatus('drawing…');
  let answer;
  try {
    answer = await apiJson('/api/render', JSON.stringify(ticket), { signal: renderAbort.signal });
  } catch (e) {
    if (e.name !== 'AbortError') setStatus('the server cannot be reached', true);
    return;
  }
  if (sequence !== renderSequence) return;
  clearMarks();
  const data = answer.data;
  if (data.error) {
    mark(data.error.path, data.error.message);
    setStatus('invalid ticket: ' + data.error.path, true);
    document.body.dataset.rendered = 'invalid';
    return;
  }
  showPreview(data);
  showFindings(data.check);
  showJdf(data.jdf);
  setStatus(`drawn; ${data.check.errors} errors, ${data.check.warnings} warnings, ${data.check.expected} expected`);
  document.body.dataset.rendered = String(sequence);
}

let previewUrl = null;
function showPreview(data) {
  if (previewUrl) URL.revokeObjectURL(previewUrl);
  previewUrl = null;
  $('preview-problem').textContent = data.svg === null ? 'no preview: ' + data.previewProblem : '';
  if (data.svg !== null) {
    previewUrl = URL.createObjectURL(new Blob([data.svg], { type: 'image/svg+xml' }));
  }
  $('preview-image').src = previewUrl || '';
  $('preview-size').textContent = data.svg === null ? '' : `(SVG, ${data.svg.length} characters)`;
}

function showFindings(check) {
  $('counts').textContent = `${check.errors} errors · ${check.warnings} warnings · ${check.expected} expected · schema ${check.schema}`;
  const list = $('findings');
  list.textContent = '';
  for (const f of check.findings) {
    const li = element('li', { title: f.reason || '' }, [
      element('span', { class: 'severity ' + f.severity, text: f.severity }),
      element('span', { class: 'path', text: f.path + (f.attribute ? ' @' + f.attribute : '') }),
      document.createTextNode(' ' + f.message + (f.line ? ` (line ${f.line})` : '')),
    ]);
    li.addEventListener('click', () => showJdfLine(f.line));
    list.appendChild(li);
  }
  if (check.findings.length === 0) list.appendChild(element('li', { class: 'muted', text: 'no findings' }));
  if (check.unlisted) list.appendChild(element('li', { class: 'muted', text: `… and ${check.unlisted} more` }));
}

function showJdf(text) {
  jdfText = text;
  $('jdf').textContent = text;
  $('jdf-size').textContent = `(${text.length} bytes)`;
}

// The JDF view with one line marked and scrolled into view.
function showJdfLine(line) {
  const view = $('jdf');
  if (!line) return;
  let start = 0;
  for (let n = 1; n < line && start !== -1; ++n) start = jdfText.indexOf('\n', start) + 1 || -1;
  if (start < 0) return;
  let end = jdfText.indexOf('\n', start);
  if (end < 0) end = jdfText.length;
  view.textContent = '';
  const marked = element('mark', { text: jdfText.slice(start, end) });
  view.append(jdfText.slice(0, start), marked, jdfText.slice(end));
  marked.scrollIntoView({ block: 'center' });
}

// ---- files ----

async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const first = bytes.find((b) => b !== 0x20 && b !== 0x0a && b !== 0x0d && b !== 0x09 && b !== 0xef && b !== 0xbb && b !== 0xbf);
  const notes = $('notes');
  notes.textContent = '';
  if (first === 0x7b) {
    try {
      ticket = JSON.parse(new TextDecoder().decode(bytes));
    } catch (e) {
      setStatus(`${file.name}: not JSON: ${e.message}`, true);
      return;
    }
    notes.appendChild(element('li', { class: 'muted', text: `${file.name}: a JSON ticket` }));
  } else {
    const answer = await apiJson('/api/to-ticket', bytes);
    if (answer.data.error) {
      setStatus(`${file.name}: ${answer.data.error.message}`, true);
      return;
    }
    ticket = JSON.parse(answer.data.ticket);
    notes.appendChild(element('li', { text: `${file.name}: ticket read, ${answer.data.notes.length} notes` }));
    for (const n of answer.data.notes) {
      notes.appendChild(element('li', {}, [
        element('span', { class: 'severity', text: n.kind }),
        element('span', { class: 'path', text: n.path + (n.line ? ` (line ${n.line})` : '') }),
        document.createTextNode(' ' + n.what),
      ]));
    }
  }
  fillForm();
  edited();
}

let printFile = null;

function packageForm(extra) {
  const form = new FormData();
  form.append('ticket', JSON.stringify(ticket));
  form.append('document', printFile || new Blob([]), printFile ? printFile.name : 'document');
  for (const [k, v] of Object.entries(extra || {})) form.append(k, v);
  return form;
}

async function download(path, body, name) {
  const response = await api(path, body);
  if (!response.ok) {
    const text = await response.text();
    let message = text;
    try { message = JSON.parse(text).error.message; } catch (e) { /* the text itself */ }
    setStatus(message, true);
    return;
  }
  saveBlob(await response.blob(), name);
}

// ---- send and follow ----

let following = null;
let followTimer = null;
let queueTimer = null;

function localTime(text) {
  const t = Date.parse(text);
  return text && !Number.isNaN(t) ? new Date(t).toLocaleString([], { dateStyle: 'short', timeStyle: 'medium' }) : text;
}

function deviceBody(extra) {
  return JSON.stringify(Object.assign({ device: $('device').value.trim() }, extra || {}));
}

function answerText(data) {
  if (data.error) return data.error.message;
  const texts = (data.notifications || []).map((n) => `${n.class}: ${n.text}`);
  return [data.message].concat(texts).filter(Boolean).join(' — ');
}

async function submit() {
  const box = $('submission');
  box.textContent = 'submitting…';
  $('following').textContent = '';
  const answer = await apiJson('/api/submit', packageForm({ device: $('device').value.trim() }));
  const data = answer.data;
  if (data.outcome !== 'accepted') {
    box.textContent = 'not submitted: ' + answerText(data);
    box.className = 'submission problem';
    return;
  }
  box.className = 'submission';
  following = data.queueEntryId;
  followedState = '';
  box.textContent = `submitted as ${following}`;
  follow();
  refreshQueue();
}

// Follows the submitted entry until it ends: the workbench answers once the entry's state
// differs from the one shown (or after a while unchanged), so the next question follows at once.
let followedState = '';

async function follow() {
  clearTimeout(followTimer);
  if (!following) return;
  const entry = following;
  const answer = await apiJson('/api/follow', deviceBody({ entry, seen: followedState }));
  if (entry !== following) return;  // another job was submitted meanwhile
  const box = $('following');
  const data = answer.data;
  box.textContent = '';
  if (data.outcome && data.outcome !== 'accepted') {
    box.textContent = `${entry}: ${answerText(data)}`;
    following = null;
  } else if (!data.entry) {
    box.textContent = data.message || `${entry}: no longer in the queue`;
    following = null;
  } else {
    followedState = data.entry.status;
    box.append(`${entry}: `, element('span', { class: 'state ' + data.entry.status, text: data.entry.status }));
    if (data.ended) following = null;
  }
  if (following) followTimer = setTimeout(follow, 0);
}

async function command(name, entry) {
  const answer = await apiJson('/api/command', deviceBody({ command: name, entry }));
  $('queue-problem').textContent = answer.data.outcome === 'accepted' ? '' : `${name} ${entry}: ${answerText(answer.data)}`;
  refreshQueue();
}

async function refreshQueue() {
  clearTimeout(queueTimer);
  if (!$('device').value.trim()) return;
  const answer = await apiJson('/api/queue', deviceBody());
  const data = answer.data;
  const body = document.querySelector('#queue tbody');
  if (data.outcome !== 'accepted') {
    $('queue-problem').textContent = 'queue: ' + answerText(data);
  } else {
    body.textContent = '';
    for (const e of data.entries) {
      // How far the job is by its phase; a completed job is whole; others show none.
      const done = e.progress !== null ? e.progress : (e.status === 'Completed' ? 100 : null);
      const progress = done === null ? [] : [element('progress', { max: '100', value: String(done), title: `${Math.round(done)} %` })];
      const buttons = element('td', { class: 'commands' });
      for (const name of ['hold', 'resume', 'abort', 'remove']) {
        const b = element('button', { type: 'button', text: name, 'data-command': name });
        b.addEventListener('click', () => command(name, e.id));
        buttons.appendChild(b);
      }
      const tr = element('tr', { 'data-entry': e.id }, [
        element('td', { text: e.id }),
        element('td', { text: e.name || e.jobId }),
        element('td', {}, [element('span', { class: 'state ' + e.status, text: e.status })]),
        element('td', {}, progress),
        element('td', { text: localTime(e.submissionTime) }),
        element('td', { text: localTime(e.startTime) }),
        element('td', { text: localTime(e.endTime) }),
        buttons,
      ]);
      body.appendChild(tr);
    }
  }
  if ($('auto-refresh').checked) queueTimer = setTimeout(refreshQueue, 3000);
}

// ---- start ----

async function start() {
  const [s, r] = await Promise.all([apiJson('/api/schema'), apiJson('/api/settings')]);
  schema = s.data;
  settings = r.data;
  buildForm();
  $('json').addEventListener('input', () => { clearTimeout(renderTimer); renderTimer = setTimeout(jsonEdited, 300); });
  $('open').addEventListener('change', (e) => { if (e.target.files[0]) openFile(e.target.files[0]); e.target.value = ''; });
  $('print-file').addEventListener('change', (e) => {
    printFile = e.target.files[0] || null;
    $('print-file-name').textContent = printFile ? printFile.name : 'no print file';
  });
  $('save-ticket').addEventListener('click', () => saveBlob(new Blob([JSON.stringify(ticket, null, 2) + '\n'], { type: 'application/json' }), 'ticket.json'));
  $('save-jdf').addEventListener('click', () => download('/api/jdf', JSON.stringify(ticket), 'job.jdf'));
  $('save-package').addEventListener('click', () => download('/api/package', packageForm(), 'job.mjd'));
  $('submit').addEventListener('click', submit);
  $('device').addEventListener('change', refreshQueue);
  $('auto-refresh').addEventListener('change', refreshQueue);
  fillForm();
  edited();
  document.body.dataset.ready = 'true';
}

start();
