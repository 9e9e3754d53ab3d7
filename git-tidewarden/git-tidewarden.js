'use strict';

// The worktree scanning tool that git-tidewarden starts. It only reads: it runs git plumbing
// commands that do not change a repository, reads directories and file attributes, and writes one
// JSON report to standard output (progress lines and diagnostics to standard error). There is no
// code here that removes, moves or rewrites anything.
//
//   scan <folder>... [--json] [--buckets] [--concurrency N] [--sizes] [--max-depth N]
//        [--progress | --no-progress] [--no-squash-detect] [--no-detect-owners]
//   verify <repository folder> [--json] [--concurrency N]
//   --version

const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const VERSION = '1.0.0';
const SCHEMA_VERSION = 1;
const USAGE_STATUS = 64;
// A checkout's changed paths beyond this many are left out of its report entry.
const MAX_STATUS_ENTRIES = 1000;
// Git output beyond this is an error rather than a report.
const MAX_GIT_OUTPUT = 64 * 1024 * 1024;
const GIT_TIMEOUT_MS = 120 * 1000;
const REMOTE_TIMEOUT_MS = 20 * 1000;
const GH_TIMEOUT_MS = 15 * 1000;
// Folders that never hold checkouts worth reporting and can be very large.
const SKIPPED_FOLDERS = new Set(['.git', 'node_modules']);
// Folders of ignored content that a rebuild or an installer makes again, wherever they lie: caches,
// dependency folders, virtual environments and tool outputs. Folders that may hold a release or
// something to look at before it goes (build, out, dist outside a web project, output, editor
// settings, tmp) are not among them.
const DISPOSABLE_FOLDERS = new Set([
  'node_modules', '.cache', '__pycache__', '.pytest_cache', '.mypy_cache', '.ruff_cache', '.tox', '.venv', 'venv',
  '.gradle', '.next', '.nuxt', '.svelte-kit', '.parcel-cache', '.turbo', 'coverage', 'DerivedData', '.build',
  'Pods', '.swiftpm',
]);
// Output folders that are disposable only beside the marker file of the project that makes them.
const PROJECT_MARKERS = {
  web: ['package.json', 'tsconfig.json', 'turbo.json', 'turbo.jsonc'],
  flutter: ['pubspec.yaml'],
  compiled: ['Cargo.toml', 'pom.xml', 'settings.gradle', 'settings.gradle.kts', 'build.gradle', 'build.gradle.kts'],
};
const PROJECT_OUTPUT_FOLDERS = new Map([
  ['dist', 'web'], ['.output', 'web'], ['.vinext', 'web'], ['.dart_tool', 'flutter'], ['target', 'compiled'],
]);
// Every git run inside a scanned repository reads that repository's own configuration, which the
// scan must never let start a command: no file-system monitor, no hooks, no credential helper, no
// signature program, no transport at all (so no ssh command, proxy command or upload-pack), and no
// optional locks. The filter drivers a repository configures are emptied per repository (see
// filterOverrides), since their names are only known from its configuration.
const GIT_SAFETY = ['--no-optional-locks', '-c', 'core.fsmonitor=false', '-c', 'core.untrackedCache=false',
  '-c', 'core.hooksPath=/dev/null', '-c', 'credential.helper=', '-c', 'core.askPass=', '-c', 'log.showSignature=false',
  '-c', 'protocol.allow=never'];
// The environment of those runs: an ssh command that refuses, no askpass or proxy program, no
// prompt, no lazy fetch of missing objects, no transport chosen by the repository.
const GIT_SAFE_ENVIRONMENT = {
  GIT_SSH_COMMAND: 'false', GIT_SSH: '', GIT_ASKPASS: '', SSH_ASKPASS: '', GIT_PROXY_COMMAND: '',
  GIT_TERMINAL_PROMPT: '0', GIT_OPTIONAL_LOCKS: '0', GIT_NO_LAZY_FETCH: '1', GIT_PROTOCOL_FROM_USER: '0',
};
// The keys one configuration listing per repository reads: the origin and the filter drivers.
const CONFIG_KEYS = '^(remote\\.origin\\.url|filter\\..+\\.(clean|smudge|process|required))$';
const FILTER_KEYS = '^filter\\..+\\.(clean|smudge|process|required)$';
// Configuration scopes that belong to the repository rather than to the user or the machine.
const REPOSITORY_SCOPES = new Set(['local', 'worktree']);

class UsageError extends Error {}

function parseArguments(argv) {
  if (argv.length === 0)
    throw new UsageError('expected a command: scan, verify or --version');
  const [command, ...rest] = argv;
  if (command !== 'scan' && command !== 'verify' && command !== '--version')
    throw new UsageError(`unknown command ${JSON.stringify(command)}`);
  const options = {
    command, paths: [], sizes: false, maxDepth: undefined, progress: false, concurrency: 1,
  };
  for (let i = 0; i < rest.length; ++i) {
    const argument = rest[i];
    const value = () => {
      if (i + 1 >= rest.length)
        throw new UsageError(`${argument} needs a value`);
      return rest[++i];
    };
    if (argument.startsWith('--apply') || argument.startsWith('--yes') || argument === '-y')
      throw new UsageError('this tool never removes files or branches');
    switch (argument) {
      case '--json': case '--buckets': case '--no-squash-detect': case '--no-detect-owners':
        break;
      case '--sizes': options.sizes = true; break;
      case '--progress': options.progress = true; break;
      case '--no-progress': options.progress = false; break;
      case '--concurrency': {
        const n = Number(value());
        if (!Number.isInteger(n) || n < 1 || n > 64)
          throw new UsageError('--concurrency needs a whole number from 1 to 64');
        options.concurrency = n;
        break;
      }
      case '--max-depth': {
        const n = Number(value());
        if (!Number.isInteger(n) || n < 0)
          throw new UsageError('--max-depth needs a whole number of at least 0');
        options.maxDepth = n;
        break;
      }
      default:
        if (argument.startsWith('-'))
          throw new UsageError(`unknown option ${JSON.stringify(argument)}`);
        options.paths.push(argument);
    }
  }
  if (command === 'scan' && options.paths.length === 0)
    throw new UsageError('scan needs at least one folder');
  if (command === 'verify' && options.paths.length !== 1)
    throw new UsageError('verify needs exactly one repository folder');
  return options;
}

// ---- running git ----

// The absolute path of a program on PATH, looked up once, so that each start is one exec.
const resolvedPrograms = new Map();
function programPath(name) {
  if (!resolvedPrograms.has(name)) {
    let found = name;
    for (const folder of (process.env.PATH || '').split(':')) {
      if (!folder.startsWith('/'))
        continue;
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        if (fs.statSync(candidate).isFile()) {
          found = candidate;
          break;
        }
      } catch {
        // Not here.
      }
    }
    resolvedPrograms.set(name, found);
  }
  return resolvedPrograms.get(name);
}

function run(executable, args, { cwd, timeout = GIT_TIMEOUT_MS, env = process.env } = {}) {
  return new Promise((resolve) => {
    childProcess.execFile(programPath(executable), args, {
      cwd, timeout, maxBuffer: MAX_GIT_OUTPUT, encoding: 'buffer', killSignal: 'SIGKILL',
      env, windowsHide: true,
    }, (error, stdout, stderr) => {
      const code = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
      resolve({
        code,
        timedOut: Boolean(error && error.killed && error.signal === 'SIGKILL'),
        failedToStart: Boolean(error && typeof error.code === 'string'),
        stdout: stdout ? stdout.toString('utf8') : '',
        stderr: stderr ? stderr.toString('utf8') : (error && typeof error.code === 'string' ? error.message : ''),
      });
    });
  });
}

// Environment entries that set configuration the way "-c" does, without parsing a key out of an
// argument (a filter name may hold "="), after any the caller already set.
const INHERITED_CONFIG_COUNT = (() => {
  const count = Number.parseInt(process.env.GIT_CONFIG_COUNT || '0', 10);
  return Number.isSafeInteger(count) && count > 0 ? count : 0;
})();

function configEntries(pairs) {
  const entries = { GIT_CONFIG_COUNT: String(INHERITED_CONFIG_COUNT + pairs.length) };
  pairs.forEach(([key, value], index) => {
    entries[`GIT_CONFIG_KEY_${INHERITED_CONFIG_COUNT + index}`] = key;
    entries[`GIT_CONFIG_VALUE_${INHERITED_CONFIG_COUNT + index}`] = value;
  });
  return entries;
}

const SAFE_ENVIRONMENT = { ...process.env, ...GIT_SAFE_ENVIRONMENT, ...configEntries([]) };

// Starting a process from node costs about as much as a short git run itself, so the git runs
// of a scan go through one small shell that starts each of them in turn. The shell answers each
// request with the process id on its standard error and, after the run's own output, four NULs,
// the exit status and a line feed. None of the git listings read here can hold four NULs in a row
// (no path, ref or value holds a NUL, and every field of the ref format starts with a character);
// one may end in one or two, which come before the frame's four.
// The runner is dash where it is installed: its fork is much cheaper than bash's, and it reads the
// commands it is sent in blocks. Each request is one line of commands that runs one program in a
// subshell and writes its frame, every word in single quotes (see quotedWord); the words every run
// of the shared command starts with (the git program and its safety options) are its positional
// parameters, set once.
// Bash reads a pipe one byte per system call unless it is told how many bytes to take, so there
// a request is its length in eight digits followed by that many ASCII bytes: the assignments of
// the run's environment entries and its command, every word quoted as $'...' with each byte but
// a few plain ones written as \xHH (see shellWord), so that nothing in a word is expanded or ends
// it. What every run of the shared command starts with (the git program and its safety options)
// is handed to the shell once, as its positional parameters.
const RUNNER_SCRIPT = `
while IFS= read -r -N 8 size && IFS= read -r -N "$((10#$size))" request; do
  entries=() args=()
  eval "$request"
  (for entry in "\${entries[@]}"; do export "$entry"; done; exec "\${args[@]}") 2>/dev/null </dev/null &
  printf '%d\\n' "$!" >&2
  wait "$!"
  printf '\\0\\0\\0\\0%d\\n' "$?"
done
`;

// Bytes a word may hold as they are inside $'...': none that quoting, expansion or the locale
// could read otherwise.
const PLAIN_WORD_BYTES = /^[A-Za-z0-9/._=,:@+%-]*$/;
const OTHER_WORD_BYTES = /[^A-Za-z0-9/._=,:@+%-]+/g;

function hexBytes(text) {
  let out = '';
  for (const byte of Buffer.from(text, 'utf8'))
    out += byte < 16 ? `\\x0${byte.toString(16)}` : `\\x${byte.toString(16)}`;
  return out;
}

function shellWord(word) {
  return PLAIN_WORD_BYTES.test(word) ? `$'${word}'` : `$'${word.replace(OTHER_WORD_BYTES, hexBytes)}'`;
}

function quotedWord(word) {
  return `'${word.replace(/'/g, "'\\''")}'`;
}

const FRAME_END = Buffer.from([0, 0, 0, 0]);

class Runner {
  // `shared` is the command every run of `runShared` starts with; `shell` chooses "bash" over
  // dash.
  constructor(shared = [], shell = 'dash') {
    this.pending = [];
    this.output = Buffer.alloc(0);
    this.pids = '';
    // Requests written and process ids read: the ids come in request order on their own pipe,
    // which node may read before or after the output of the same run.
    this.sent = 0;
    this.pidsRead = 0;
    this.broken = false;
    const dash = shell === 'dash' ? programPath('dash') : '';
    this.lines = dash.startsWith('/');
    try {
      this.child = this.lines
        ? childProcess.spawn(dash, [], { env: SAFE_ENVIRONMENT, stdio: ['pipe', 'pipe', 'pipe'] })
        : childProcess.spawn(programPath('bash'), ['--noprofile', '--norc', '-c', RUNNER_SCRIPT, 'runner', ...shared],
          { env: SAFE_ENVIRONMENT, stdio: ['pipe', 'pipe', 'pipe'] });
    } catch {
      this.broken = true;
      return;
    }
    this.child.on('error', () => this.fail());
    this.child.on('exit', () => this.fail());
    this.child.stdin.on('error', () => this.fail());
    this.child.stdout.on('data', (chunk) => this.read(chunk));
    this.child.stderr.on('data', (chunk) => this.started(chunk));
    if (this.lines)
      this.child.stdin.write(`set -- ${shared.map(quotedWord).join(' ')}\n`, 'utf8');
  }

  // Resolves with the run's result, or undefined when the shell is gone (the caller then starts
  // git itself).
  run(executable, args, entries, timeout) {
    return this.send(false, [programPath(executable), ...args], entries, timeout);
  }

  // The shared command followed by `args`.
  runShared(args, entries, timeout) {
    return this.send(true, args, entries, timeout);
  }

  send(shared, args, entries, timeout) {
    if (this.broken)
      return Promise.resolve(undefined);
    return new Promise((resolve) => {
      let request;
      if (this.lines) {
        request = '(';
        for (const key in entries)
          request += `export ${quotedWord(`${key}=${entries[key]}`)}; `;
        request += shared ? 'exec "$@"' : 'exec';
        for (const arg of args)
          request += ` ${quotedWord(arg)}`;
        request += ") 2>/dev/null </dev/null & echo $! >&2; wait $!; printf '\\0\\0\\0\\0%d\\n' $?\n";
      } else {
        let code = 'entries=(';
        for (const key in entries)
          code += ` ${shellWord(`${key}=${entries[key]}`)}`;
        code += shared ? '); args=("$@"' : '); args=(';
        for (const arg of args)
          code += ` ${shellWord(arg)}`;
        code += ')';
        request = `${String(code.length).padStart(8, '0')}${code}`;
      }
      this.pending.push({ resolve, timeout, chunks: [], size: 0, sequence: this.sent++ });
      // The requests made in one turn (a repository's listings) reach the shell in one write.
      if (!this.corked) {
        this.corked = true;
        this.child.stdin.cork();
        process.nextTick(() => {
          this.corked = false;
          this.child.stdin.uncork();
        });
      }
      this.child.stdin.write(request, 'utf8');
    });
  }

  started(chunk) {
    this.pids += chunk.toString('latin1');
    let newline;
    while ((newline = this.pids.indexOf('\n')) >= 0) {
      const pid = Number.parseInt(this.pids.slice(0, newline), 10);
      this.pids = this.pids.slice(newline + 1);
      const sequence = this.pidsRead++;
      const request = this.pending.find((r) => r.sequence === sequence);
      if (!request || !Number.isSafeInteger(pid))
        continue;
      request.pid = pid;
      request.timer = setTimeout(() => {
        request.timedOut = true;
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // Already ended.
        }
      }, request.timeout);
    }
  }

  read(chunk) {
    this.output = this.output.length === 0 ? chunk : Buffer.concat([this.output, chunk]);
    for (;;) {
      let end = this.output.indexOf(FRAME_END);
      // A listing may end in NULs of its own: the frame is the last four of the run.
      while (end >= 0 && this.output[end + FRAME_END.length] === 0)
        ++end;
      const newline = end < 0 ? -1 : this.output.indexOf(0x0a, end + FRAME_END.length);
      if (newline < 0) {
        // Output of the running request: kept up to the limit, the rest dropped and the run failed.
        const keep = end < 0 ? Math.max(0, this.output.length - FRAME_END.length) : end;
        const request = this.pending[0];
        if (request && keep > 0) {
          request.size += keep;
          if (request.size <= MAX_GIT_OUTPUT)
            request.chunks.push(this.output.subarray(0, keep));
          this.output = this.output.subarray(keep);
        }
        return;
      }
      const request = this.pending.shift();
      const code = Number.parseInt(this.output.subarray(end + FRAME_END.length, newline).toString('latin1'), 10);
      if (request) {
        request.size += end;
        if (request.size <= MAX_GIT_OUTPUT)
          request.chunks.push(this.output.subarray(0, end));
        clearTimeout(request.timer);
        const tooLarge = request.size > MAX_GIT_OUTPUT;
        request.resolve({
          code: tooLarge ? -1 : code, timedOut: Boolean(request.timedOut), failedToStart: code === 127,
          stdout: tooLarge ? '' : Buffer.concat(request.chunks).toString('utf8'), stderr: '',
        });
      }
      this.output = this.output.subarray(newline + 1);
    }
  }

  fail() {
    if (this.broken)
      return;
    this.broken = true;
    for (const request of this.pending.splice(0)) {
      clearTimeout(request.timer);
      request.resolve(undefined);
    }
  }

  close() {
    if (!this.broken)
      this.child.stdin.end();
    this.broken = true;
  }
}

let runner;

// Runs git inside a scanned repository with the safety settings; `overrides` are the repository's
// emptied filter drivers. A failed run is started again directly for its diagnostics.
// The runner's shell already holds the environment without overrides.
const NO_ENTRIES = {};

async function git(directory, args, { overrides, timeout = GIT_TIMEOUT_MS } = {}) {
  const entries = overrides && overrides.length > 0 ? configEntries(overrides) : NO_ENTRIES;
  const result = runner ? await runner.runShared(['-C', directory, ...args], entries, timeout) : undefined;
  if (result && (result.code === 0 || result.timedOut || !expectsDiagnostics(args)))
    return result;
  const direct = await run('git', [...GIT_SAFETY, '-C', directory, ...args], { env: { ...SAFE_ENVIRONMENT, ...entries }, timeout });
  return result && result.timedOut ? result : direct;
}

// Runs whose failure is an answer (no match, not an ancestor, no such object) need no diagnostics.
function expectsDiagnostics(args) {
  return !['config', 'merge-base', 'cat-file'].includes(args[0]);
}

function firstLine(text) {
  const line = String(text).split('\n').map((l) => l.trim()).find((l) => l.length > 0);
  return line === undefined ? 'no message' : line;
}

// A file below an absolute, normalised folder, given by names without "." or ".." parts: the
// same path as path.join gives, without its normalisation, which costs as much as the file look-up
// it serves.
function inside(folder, name) {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

// Runs tasks with at most `limit` of them at a time, results in input order.
async function mapLimited(items, limit, task) {
  const results = new Array(items.length);
  let next = 0;
  const workers = [];
  for (let w = 0; w < Math.min(limit, items.length); ++w) {
    workers.push((async () => {
      while (next < items.length) {
        const index = next++;
        results[index] = await task(items[index], index);
      }
    })());
  }
  await Promise.all(workers);
  return results;
}

// ---- progress ----

class Progress {
  constructor(enabled, rootCount) {
    this.enabled = enabled;
    this.roots = rootCount;
    this.repositories = 0;
    this.worktrees = 0;
    this.lastDiscovery = 0;
  }

  line(text) {
    if (!this.enabled)
      return;
    // Counts stay decimal; the text loses the characters that would end the line early.
    const clean = text.replace(/[\r\n]+/g, ' ');
    process.stderr.write(`inventory=${this.roots},${this.repositories},${this.worktrees} | ${clean}\n`);
  }

  discovered(found, force = false) {
    const now = Date.now();
    if (!force && now - this.lastDiscovery < 200)
      return;
    this.lastDiscovery = now;
    this.line(`Discovering repositories · ${found} found`);
  }

  scanning(name, completed, total) {
    const safe = String(name).replace(/[[\]]/g, (c) => (c === '[' ? '(' : ')'));
    this.line(`Scanning worktrees [${safe}] ${completed}/${total}`);
  }
}

// ---- discovery ----

// Folders below the roots that hold a ".git" entry (folder or file), not following links.
function discoverCheckouts(roots, maxDepth, progress) {
  const found = [];
  const seen = new Set();
  for (const root of roots) {
    const stack = [{ folder: root, depth: 0 }];
    while (stack.length > 0) {
      const { folder, depth } = stack.pop();
      let entries;
      try {
        entries = fs.readdirSync(folder, { withFileTypes: true });
      } catch (error) {
        if (depth === 0)
          throw new Error(`${folder}: cannot read the folder: ${error.code || error.message}`);
        continue;
      }
      if (entries.some((e) => e.name === '.git' && (e.isDirectory() || e.isFile())) && !seen.has(folder)) {
        seen.add(folder);
        found.push(folder);
        progress.discovered(found.length);
      }
      if (maxDepth !== undefined && depth >= maxDepth)
        continue;
      const children = entries.filter((e) => e.isDirectory() && !SKIPPED_FOLDERS.has(e.name))
        .map((e) => e.name).sort().reverse();
      for (const name of children)
        stack.push({ folder: inside(folder, name), depth: depth + 1 });
    }
  }
  progress.discovered(found.length, true);
  return found;
}

// ---- repository facts ----

// `git worktree list --porcelain -z`: one NUL-terminated field per attribute, an empty field
// after each worktree. A folder name can hold any byte but NUL, so nothing in it can start a record.
function parseWorktreeList(text) {
  const worktrees = [];
  let current = null;
  for (const field of text.split('\0')) {
    if (field === '') {
      current = null;
    } else if (!current) {
      if (field.startsWith('worktree ')) {
        current = { path: field.slice('worktree '.length), locked: false, bare: false, detached: false, prunable: false };
        worktrees.push(current);
      }
    } else if (field.startsWith('HEAD ')) {
      current.head = field.slice(5);
    } else if (field.startsWith('branch ')) {
      current.branchRef = field.slice(7);
    } else if (field === 'bare') {
      current.bare = true;
    } else if (field === 'detached') {
      current.detached = true;
    } else if (field === 'locked' || field.startsWith('locked ')) {
      current.locked = true;
    } else if (field === 'prunable' || field.startsWith('prunable ')) {
      current.prunable = true;
    }
  }
  return worktrees;
}

// Each ref is nine fields, each started by ">" and ended by NUL; git ends the record with a line
// feed after them.
const REF_FIELDS = ['%(refname)', '%(objectname)', '%(symref)', '%(upstream)', '%(upstream:short)',
  '%(upstream:track)', '%(upstream:remotename)', '%(committerdate:iso-strict)', '%(parent)'];
const REF_FORMAT = REF_FIELDS.map((f) => `>${f}%00`).join('');

function parseRefs(text) {
  const refs = new Map();
  const fields = text.split('\0');
  for (let i = 0; i + REF_FIELDS.length <= fields.length; i += REF_FIELDS.length) {
    const record = fields.slice(i, i + REF_FIELDS.length).map((f, index) => (index === 0 ? f.replace(/^\n/, '') : f).replace(/^>/, ''));
    const [name, object, symref, upstream, upstreamShort, track, remoteName, date, parents] = record;
    if (name) {
      refs.set(name, {
        name, object, symref, upstream, upstreamShort, gone: track === '[gone]', remoteName, date,
        parents: parents ? parents.split(' ').filter((p) => p.length > 0) : [],
      });
    }
  }
  return refs;
}

// `git config -z [--show-scope] --get-regexp`: [scope NUL] key, then a line feed and the value, NUL.
function parseConfigListing(text, withScope) {
  const entries = [];
  const fields = text.split('\0');
  for (let i = 0; i < fields.length; ++i) {
    let scope;
    if (withScope) {
      scope = fields[i];
      ++i;
    }
    const field = fields[i];
    if (!field)
      continue;
    const split = field.indexOf('\n');
    entries.push({ scope, key: split < 0 ? field : field.slice(0, split), value: split < 0 ? undefined : field.slice(split + 1) });
  }
  return entries;
}

// The filter driver names a configuration listing defines ("filter.<name>.<key>").
function filterNames(entries) {
  const names = new Set();
  for (const { key } of entries) {
    const last = key.lastIndexOf('.');
    if (key.startsWith('filter.') && last > 'filter.'.length)
      names.add(key.slice('filter.'.length, last));
  }
  return names;
}

// Configuration that empties the named filter drivers: git then runs no clean, smudge or process
// command for them, and a required one does not fail the run.
function filterOverrides(names) {
  const pairs = [];
  for (const name of [...names].sort()) {
    pairs.push([`filter.${name}.clean`, ''], [`filter.${name}.smudge`, ''], [`filter.${name}.process`, '']);
    pairs.push([`filter.${name}.required`, 'false']);
  }
  return pairs;
}

// The configuration files of a repository's submodules (below "modules" of its git folder and of
// each linked worktree's, nested ones below theirs), whose status git reads when it looks into them.
function submoduleConfigFiles(commonDir) {
  const files = [];
  const stack = [{ folder: inside(commonDir, 'modules'), depth: 0 }];
  try {
    for (const e of fs.readdirSync(inside(commonDir, 'worktrees'), { withFileTypes: true })) {
      if (e.isDirectory())
        stack.push({ folder: inside(commonDir, `worktrees/${e.name}/modules`), depth: 0 });
    }
  } catch {
    // No linked worktrees.
  }
  while (stack.length > 0 && files.length < 256) {
    const { folder, depth } = stack.pop();
    let entries;
    try {
      entries = fs.readdirSync(folder, { withFileTypes: true });
    } catch {
      continue;
    }
    if (entries.some((e) => e.name === 'HEAD' && e.isFile()) && entries.some((e) => e.name === 'config' && e.isFile()))
      files.push(inside(folder, 'config'));
    if (depth >= 8)
      continue;
    for (const e of entries) {
      if (e.isDirectory() && !['objects', 'refs', 'logs', 'hooks', 'info', 'worktrees'].includes(e.name))
        stack.push({ folder: inside(folder, e.name), depth: depth + 1 });
    }
  }
  return files.sort();
}

async function fileFilterNames(directory, file) {
  const result = await git(directory, ['config', '--file', file, '--includes', '-z', '--get-regexp', FILTER_KEYS]);
  if (result.code !== 0 && result.code !== 1)
    throw new Error(`git config failed: ${firstLine(result.stderr)}`);
  return filterNames(parseConfigListing(result.stdout, false));
}

// "owner/name" of a remote URL (scp-like, ssh, https or a local path), without ".git".
function remoteIdentity(url) {
  let text = url.trim();
  if (!text)
    return undefined;
  text = text.replace(/\/+$/, '').replace(/\.git$/, '');
  let pathPart;
  const scheme = /^[a-z][a-z0-9+.-]*:\/\/[^/]*(\/.*)?$/i.exec(text);
  if (scheme)
    pathPart = scheme[1] || '';
  else if (/^[^/]+:/.test(text))
    pathPart = text.slice(text.indexOf(':') + 1);
  else
    pathPart = text;
  const parts = pathPart.split('/').filter((p) => p.length > 0);
  if (parts.length === 0)
    return undefined;
  return parts.slice(-2).join('/');
}

function shortBranch(ref) {
  return ref && ref.startsWith('refs/heads/') ? ref.slice('refs/heads/'.length) : ref;
}

function shortRemoteRef(ref) {
  return ref && ref.startsWith('refs/remotes/') ? ref.slice('refs/remotes/'.length) : ref;
}

// The remote's default branch as the local tracking refs know it, else none.
function defaultBranchOf(refs, remote) {
  const head = refs.get(`refs/remotes/${remote}/HEAD`);
  if (head && head.symref && refs.has(head.symref))
    return refs.get(head.symref);
  for (const name of ['main', 'master', 'trunk', 'develop']) {
    const ref = refs.get(`refs/remotes/${remote}/${name}`);
    if (ref)
      return ref;
  }
  return undefined;
}

// Sections whose keys the configuration listing reads or that bring in other files. A section
// name is never escaped or continued, so a file that sets any of them spells one of these words.
const CONFIG_SECTION_WORDS = /remote|filter|include/i;
const NO_CONFIG = { code: 1, stdout: '', stderr: '' };

// Whether the configuration every repository shares (the machine's, the user's and any set in the
// environment) sets an origin, a filter driver or an include; asked once per scan, outside any
// repository. Unless it does, only a repository's own files can answer the listing.
let sharedConfigQuiet;
function sharedConfigIsQuiet() {
  if (sharedConfigQuiet === undefined) {
    sharedConfigQuiet = ['GIT_DIR', 'GIT_COMMON_DIR', 'GIT_CONFIG'].some((name) => process.env[name] !== undefined)
      ? Promise.resolve(false)
      : run('git', [...GIT_SAFETY, 'config', '-z', '--get-regexp', '^(remote|filter|include|includeif)\\.'], {
        env: { ...SAFE_ENVIRONMENT, GIT_DIR: path.join('/nonexistent', 'git-tidewarden') },
      }).then((result) => result.code === 1 && result.stdout === '');
  }
  return sharedConfigQuiet;
}

// Whether a repository's own configuration certainly sets none of the listed keys: its "config"
// file names none of those sections and no worktree has a configuration of its own.
function ownConfigIsQuiet(commonDir) {
  try {
    if (fs.existsSync(inside(commonDir, 'config.worktree')))
      return false;
    for (const name of fs.readdirSync(inside(commonDir, 'worktrees'))) {
      if (fs.existsSync(inside(commonDir, `worktrees/${name}/config.worktree`)))
        return false;
    }
  } catch (error) {
    if (error.code !== 'ENOENT')
      return false;
  }
  try {
    return !CONFIG_SECTION_WORDS.test(fs.readFileSync(inside(commonDir, 'config'), 'latin1'));
  } catch {
    return false;
  }
}

// The configuration listing of a repository, without a git run when no file it reads can hold
// one of the keys.
async function configListing(directory, commonDir) {
  if (commonDir && ownConfigIsQuiet(commonDir) && await sharedConfigIsQuiet())
    return NO_CONFIG;
  return git(directory, ['config', '-z', '--show-scope', '--get-regexp', CONFIG_KEYS]);
}

// What one call each gives for the whole repository: its worktrees, its refs, and the
// configuration it sets (the origin's URL; the filter drivers of its own configuration and its
// submodules', emptied for every later run).
async function repositoryFacts(directory, commonDir) {
  const [list, refsResult, configResult] = await Promise.all([
    git(directory, ['worktree', 'list', '--porcelain', '-z']),
    git(directory, ['for-each-ref', `--format=${REF_FORMAT}`, 'refs/heads', 'refs/remotes']),
    configListing(directory, commonDir),
  ]);
  if (list.code !== 0)
    throw new Error(`git worktree list failed: ${firstLine(list.stderr)}`);
  if (refsResult.code !== 0)
    throw new Error(`git for-each-ref failed: ${firstLine(refsResult.stderr)}`);
  // Status 1: nothing matched.
  if (configResult.code !== 0 && configResult.code !== 1)
    throw new Error(`git config failed: ${firstLine(configResult.stderr)}`);
  const config = parseConfigListing(configResult.stdout, true);
  const urls = config.filter((e) => e.key === 'remote.origin.url' && e.value !== undefined);
  const names = filterNames(config.filter((e) => REPOSITORY_SCOPES.has(e.scope)));
  if (commonDir) {
    for (const file of submoduleConfigFiles(commonDir)) {
      for (const name of await fileFilterNames(directory, file))
        names.add(name);
    }
  }
  const url = urls.length > 0 ? urls[urls.length - 1].value.trim() : '';
  return {
    worktrees: parseWorktreeList(list.stdout), refs: parseRefs(refsResult.stdout), originURL: url || undefined,
    filterNames: names, overrides: filterOverrides(names),
  };
}

// The git operation a worktree's git folder records as unfinished, whatever the working tree
// looks like: a rebase (also one stopped at "edit" on a clean tree), "git am", a merge, a
// cherry-pick or revert (also a sequence of them between picks), a bisect.
function inProgressOperation(gitDirectory) {
  const exists = (name) => fs.existsSync(inside(gitDirectory, name));
  if (exists('rebase-merge'))
    return 'rebase';
  if (exists('rebase-apply'))
    return exists('rebase-apply/applying') ? 'am' : 'rebase';
  if (exists('MERGE_HEAD'))
    return 'merge';
  if (exists('CHERRY_PICK_HEAD'))
    return 'cherry-pick';
  if (exists('REVERT_HEAD'))
    return 'revert';
  if (exists('sequencer')) {
    let todo = '';
    try {
      todo = fs.readFileSync(inside(gitDirectory, 'sequencer/todo'), 'utf8').slice(0, 4096);
    } catch {
      // An unreadable list still records a sequence.
    }
    return /^\s*(revert|r)\s/m.test(todo) && !/^\s*(pick|p)\s/m.test(todo) ? 'revert' : 'cherry-pick';
  }
  if (exists('BISECT_LOG') || exists('BISECT_START'))
    return 'bisect';
  return undefined;
}

// `git status --porcelain=v2 --branch --ignored=matching -z` read into counts, entries and ignored paths.
function parseStatus(text) {
  const result = { staged: 0, unstaged: 0, untracked: 0, entries: [], ignored: [], ahead: undefined, behind: undefined, upstream: undefined };
  const fields = text.split('\0');
  for (let i = 0; i < fields.length; ++i) {
    const field = fields[i];
    if (!field)
      continue;
    if (field.startsWith('# ')) {
      const [key, ...values] = field.slice(2).split(' ');
      if (key === 'branch.ab') {
        result.ahead = Math.abs(parseInt(values[0], 10));
        result.behind = Math.abs(parseInt(values[1], 10));
      } else if (key === 'branch.upstream') {
        result.upstream = values.join(' ');
      }
      continue;
    }
    const kind = field[0];
    if (kind === '1' || kind === '2' || kind === 'u') {
      const parts = field.split(' ');
      const xy = parts[1];
      const pathCount = kind === '1' ? 8 : kind === '2' ? 9 : 10;
      const entryPath = parts.slice(pathCount).join(' ');
      if (kind === '2')
        ++i; // the original path of a rename follows in its own field
      if (kind === 'u' || xy[0] !== '.')
        ++result.staged;
      if (kind === 'u' || xy[1] !== '.')
        ++result.unstaged;
      if (result.entries.length < MAX_STATUS_ENTRIES)
        result.entries.push({ path: entryPath, code: xy.replace(/\./g, ' ') });
    } else if (kind === '?') {
      ++result.untracked;
      if (result.entries.length < MAX_STATUS_ENTRIES)
        result.entries.push({ path: field.slice(2), code: '??' });
    } else if (kind === '!') {
      result.ignored.push(field.slice(2));
    }
  }
  return result;
}

// Whether an ignored entry (as `git status --ignored=matching` lists it: a folder ignored as a whole ends
// in "/") is output a rebuild makes again, at any depth (packages/x/node_modules as well as
// node_modules). A single ignored file is kept content ("check first") unless it is a log or
// Finder file or lies inside such an output folder; .env and other kept secrets are such files.
function isDisposableIgnored(worktreePath, entry) {
  const isFolder = entry.endsWith('/');
  const parts = entry.replace(/\/+$/, '').split('/');
  const name = parts[parts.length - 1];
  if (!isFolder && (name.endsWith('.log') || name === '.DS_Store'))
    return true;
  // The folder itself when the entry is one, else a folder the file lies in.
  const last = isFolder ? parts.length - 1 : parts.length - 2;
  for (let i = last; i >= 0; --i) {
    if (isDisposableFolder(path.join(worktreePath, ...parts.slice(0, i)), parts[i]))
      return true;
  }
  return false;
}

function hasMarker(folder, names) {
  return names.some((name) => fs.existsSync(path.join(folder, name)));
}

function isDisposableFolder(parent, name) {
  if (DISPOSABLE_FOLDERS.has(name))
    return true;
  const family = PROJECT_OUTPUT_FOLDERS.get(name);
  return family !== undefined && hasMarker(parent, PROJECT_MARKERS[family]);
}

function hasKeptIgnoredContent(worktreePath, ignored) {
  return ignored.some((entry) => !isDisposableIgnored(worktreePath, entry));
}

async function diskUsage(folder) {
  const result = await run('du', ['-s', '-x', '-B1', '--', folder]);
  const bytes = parseInt(result.stdout, 10);
  return Number.isSafeInteger(bytes) && bytes >= 0 ? bytes : undefined;
}

// Whether a retaining ref other than the checkout's own branch holds the commit: a local branch
// whose tip it is needs no git run; otherwise the first local, else remote-tracking, ref holding it.
async function retainingRef(directory, head, refs, overrides) {
  for (const ref of refs.values()) {
    if (ref.name.startsWith('refs/heads/') && ref.object === head)
      return { ref: shortBranch(ref.name), source: 'local-branch' };
  }
  const result = await git(directory, ['for-each-ref', '--contains', head, '--format=%(refname)%00', 'refs/heads', 'refs/remotes'], { overrides });
  if (result.code !== 0)
    return undefined;
  const names = result.stdout.split('\0').map((r) => r.replace(/^\n/, '')).filter((r) => r && !r.endsWith('/HEAD'));
  const local = names.find((r) => r.startsWith('refs/heads/'));
  if (local)
    return { ref: shortBranch(local), source: 'local-branch' };
  const remote = names.find((r) => r.startsWith('refs/remotes/'));
  if (remote)
    return { ref: shortRemoteRef(remote), source: 'remote-tracking-branch' };
  return undefined;
}

const COMMIT_ID = /^([0-9a-f]{40}|[0-9a-f]{64})$/;

// Whether the refs' own parents show a repository's history as git walks it: no shallow
// boundary, grafts or replaced commits, which change the parents a walk sees.
function parentsAsWalked(commonDir) {
  if (!commonDir || process.env.GIT_GRAFT_FILE !== undefined)
    return false;
  if (['shallow', 'info/grafts', 'refs/replace'].some((name) => fs.existsSync(inside(commonDir, name))))
    return false;
  try {
    return !fs.readFileSync(inside(commonDir, 'packed-refs'), 'latin1').includes(' refs/replace/');
  } catch (error) {
    return error.code === 'ENOENT';
  }
}

// The commits of a head that a chain of single-parent ref tips leads down to the base, each one
// a descendant of the base and so not held by it; none when the chain leaves the refs.
function chainOnBase(head, base, parentsOf) {
  let count = 0;
  for (let commit = head; commit !== base.object; ++count) {
    const parents = parentsOf.get(commit);
    if (!parents || parents.length !== 1 || count > parentsOf.size)
      return undefined;
    commit = parents[0];
  }
  return count;
}

// For each head, how many of its commits the base does not hold (`git rev-list --count
// base..head`), all heads in one walk: the commits reachable from any head but not from the base,
// with their parents, then counted per head inside that set. A head missing from the set is in
// the base. A head that sits on the base through ref tips alone (a branch one commit ahead of
// it) is counted from the refs' parents without a walk. A failed walk is retried per head, so one
// broken head fails only its own count.
async function unmergedCounts(directory, base, heads, overrides, parentsOf = new Map()) {
  const counts = new Map();
  for (const h of heads)
    counts.set(h, h === base.object ? 0 : undefined);
  const walked = [];
  for (const h of new Set(heads)) {
    if (!COMMIT_ID.test(h) || h === base.object)
      continue;
    const chained = chainOnBase(h, base, parentsOf);
    if (chained === undefined)
      walked.push(h);
    else
      counts.set(h, chained);
  }
  if (walked.length === 0)
    return counts;
  const result = await git(directory, ['rev-list', '--parents', ...walked, '--not', base.object], { overrides });
  if (result.code !== 0) {
    if (walked.length > 1) {
      for (const h of walked)
        counts.set(h, (await unmergedCounts(directory, base, [h], overrides)).get(h));
    }
    return counts;
  }
  const parents = new Map();
  for (const line of result.stdout.split('\n')) {
    if (!line)
      continue;
    const [commit, ...rest] = line.split(' ');
    parents.set(commit, rest);
  }
  for (const head of walked) {
    if (!parents.has(head)) {
      counts.set(head, 0);
      continue;
    }
    const seen = new Set([head]);
    const stack = [head];
    while (stack.length > 0) {
      for (const parent of parents.get(stack.pop())) {
        if (parents.has(parent) && !seen.has(parent)) {
          seen.add(parent);
          stack.push(parent);
        }
      }
    }
    counts.set(head, seen.size);
  }
  return counts;
}

// Committer dates of commits, from the refs that point at them or else from one git run.
async function commitDates(directory, heads, refs, overrides) {
  const dates = new Map();
  for (const ref of refs.values()) {
    if (ref.date && !dates.has(ref.object))
      dates.set(ref.object, ref.date);
  }
  const missing = [...new Set(heads)].filter((h) => COMMIT_ID.test(h) && !dates.has(h));
  if (missing.length > 0) {
    const result = await git(directory, ['rev-list', '--no-walk=unsorted', '--format=%H %cI', ...missing], { overrides });
    if (result.code === 0) {
      for (const line of result.stdout.split('\n')) {
        const match = /^([0-9a-f]+) (\S+)$/.exec(line);
        if (match)
          dates.set(match[1], match[2]);
      }
    }
  }
  return dates;
}

class GitHub {
  constructor() {
    this.available = undefined;
  }

  async signedIn() {
    if (this.available === undefined) {
      const status = await run('gh', ['auth', 'status'], { timeout: GH_TIMEOUT_MS });
      this.available = status.code === 0 && !status.failedToStart;
    }
    return this.available;
  }

  // "merged" when a merged pull request of exactly this branch tip exists, else none.
  async mergeStatus(identity, branch, headFull) {
    if (!identity || !branch || !headFull || !(await this.signedIn()))
      return undefined;
    const result = await run('gh', ['pr', 'list', '--repo', identity, '--head', branch, '--state', 'merged',
      '--json', 'headRefOid', '--limit', '20'], { timeout: GH_TIMEOUT_MS });
    if (result.code !== 0)
      return undefined;
    try {
      const pulls = JSON.parse(result.stdout);
      return Array.isArray(pulls) && pulls.some((p) => p && p.headRefOid === headFull) ? 'merged' : undefined;
    } catch {
      return undefined;
    }
  }
}

function withinAny(candidate, roots) {
  return roots.some((root) => root === '/' || candidate === root || candidate.startsWith(`${root}/`));
}

function realOrSame(p) {
  try {
    return fs.realpathSync.native(p);
  } catch {
    return path.resolve(p);
  }
}

// The tool's classification of an inspected, non-primary checkout, with the facts behind it.
function classify(facts) {
  if (facts.dirty || facts.locked || facts.inProgress)
    return 'blocked';
  if (facts.hasSubmodules)
    return 'submodule';
  if (facts.detached)
    return facts.retentionVerified ? (facts.keptIgnored ? 'check-first' : 'worktree-only') : 'blocked';
  if (facts.keptIgnored)
    return 'check-first';
  if (facts.upstreamGone)
    return facts.unmergedCommits === 0 ? 'worktree-and-branch' : 'push-first';
  if (facts.pushed)
    return 'worktree-only';
  return facts.unmergedCommits === 0 ? 'worktree-only' : 'push-first';
}

function isFolder(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}

async function inspectWorktree(entry, repository, context) {
  const report = { path: entry.path, tier: 'inspection-error' };
  const head = entry.head && !/^0+$/.test(entry.head) ? entry.head : undefined;
  if (head) {
    report.head = head.slice(0, 12);
    report.headFull = head;
  }
  const branch = entry.branchRef ? shortBranch(entry.branchRef) : undefined;
  if (branch)
    report.branch = branch;
  report.detached = entry.detached;
  report.locked = entry.locked;
  if (entry.isPrimary) {
    report.tier = 'primary';
    // Only what lies inside the granted folders is measured.
    if (context.sizes && !entry.outside) {
      const bytes = await diskUsage(entry.path);
      if (bytes !== undefined)
        report.bytes = bytes;
    }
    return report;
  }
  if (entry.outside) {
    // Outside the granted folders: named, not inspected.
    report.tier = 'check-first';
    return report;
  }
  if (entry.missing) {
    // Git still lists the worktree (a lock keeps it from being pruned) but its folder is gone:
    // nothing there to inspect, and nothing that failed.
    report.tier = 'blocked';
    report.folderMissing = true;
    return report;
  }

  const read = readGitFolders(entry.path);
  // A linked worktree's own configuration ("config.worktree") may name filter drivers too.
  let overrides = repository.overrides;
  const worktreeConfig = read ? inside(read.gitDir, 'config.worktree') : undefined;
  if (worktreeConfig && read.gitDir !== read.commonDir && fs.existsSync(worktreeConfig)) {
    const names = new Set([...repository.filterNames, ...(await fileFilterNames(entry.path, worktreeConfig))]);
    overrides = filterOverrides(names);
  }
  const [status, gitDirs] = await Promise.all([
    // In its default mode git folds a folder that holds nothing tracked into one ignored entry
    // ("packages/"), which hides the outputs inside it; "matching" lists the ignored paths themselves.
    git(entry.path, ['status', '--porcelain=v2', '--branch', '--ignored=matching', '-z'], { overrides }),
    read ? { code: 0, stdout: read.gitDir, stderr: '' } : git(entry.path, ['rev-parse', '--path-format=absolute', '--git-dir'], { overrides }),
  ]);
  if (status.code !== 0 || gitDirs.code !== 0) {
    context.errors.push(`${entry.path}: git status failed: ${firstLine(status.code !== 0 ? status.stderr : gitDirs.stderr)}`);
    return report;
  }
  const parsed = parseStatus(status.stdout);
  const gitDirectory = gitDirs.stdout.replace(/\n$/, '');
  report.status = { staged: parsed.staged, unstaged: parsed.unstaged, untracked: parsed.untracked };
  report.entries = parsed.entries;
  report.dirty = parsed.staged + parsed.unstaged + parsed.untracked > 0;
  const operation = inProgressOperation(gitDirectory);
  if (operation)
    report.inProgress = operation;

  const facts = {
    dirty: report.dirty, locked: entry.locked, inProgress: operation, detached: entry.detached,
    hasSubmodules: fs.existsSync(inside(gitDirectory, 'modules')),
    keptIgnored: hasKeptIgnoredContent(entry.path, parsed.ignored),
  };

  const branchRef = entry.branchRef ? repository.refs.get(entry.branchRef) : undefined;
  if (branchRef) {
    if (branchRef.date)
      report.lastCommitDate = branchRef.date;
    if (branchRef.upstream) {
      report.upstream = branchRef.upstreamShort;
      const prefix = branchRef.remoteName && branchRef.remoteName !== '.' ? `refs/remotes/${branchRef.remoteName}/` : 'refs/heads/';
      if (branchRef.upstream.startsWith(prefix))
        report.upstreamBranch = branchRef.upstream.slice(prefix.length);
      facts.upstreamGone = branchRef.gone;
      if (!branchRef.gone && parsed.ahead === 0) {
        facts.pushed = true;
        report.retentionVerified = true;
        report.containedIn = branchRef.upstreamShort;
        report.retentionSource = 'upstream';
      }
    }
  } else if (head && repository.dates.has(head)) {
    report.lastCommitDate = repository.dates.get(head);
  }

  if (head && repository.base) {
    const n = repository.unmerged.get(head);
    if (Number.isSafeInteger(n)) {
      report.unmergedCommits = n;
      if (repository.remoteDefault)
        report.defaultBranchContainment = n === 0 ? 'contained' : 'not-contained';
    } else {
      report.defaultBranchComparisonError = { code: 'comparison-failed' };
    }
  }
  facts.unmergedCommits = report.unmergedCommits;

  if (entry.detached && head && !report.retentionVerified) {
    const retained = await retainingRef(entry.path, head, repository.refs, repository.overrides);
    if (retained) {
      report.retentionVerified = true;
      report.containedIn = retained.ref;
      report.retentionSource = retained.source;
    }
  }
  if (!entry.detached && branch && !report.containedIn && report.unmergedCommits === 0 && repository.base) {
    report.containedIn = repository.base.label;
    report.retentionSource = 'integration-base';
  }
  facts.retentionVerified = report.retentionVerified === true;

  if (!entry.detached && branch) {
    const merged = await context.github.mergeStatus(repository.identity, branch, head);
    if (merged)
      report.githubMergeStatus = merged;
  }
  if (context.sizes) {
    const bytes = await diskUsage(entry.path);
    if (bytes !== undefined)
      report.bytes = bytes;
  }
  report.tier = classify(facts);
  return report;
}

// The git folders of a checkout read from its ".git" entry as git itself finds them: the folder
// itself, or a "gitdir:" file and the "commondir" file of the folder it names. None when anything
// is unusual; git is asked then.
function readGitFolders(checkout) {
  try {
    const dotGit = inside(checkout, '.git');
    const info = fs.lstatSync(dotGit);
    if (info.isDirectory()) {
      if (!fs.existsSync(inside(dotGit, 'HEAD')) || fs.existsSync(inside(dotGit, 'commondir')))
        return undefined;
      const folder = fs.realpathSync.native(dotGit);
      return { gitDir: folder, commonDir: folder };
    }
    if (!info.isFile() || info.size > 8192)
      return undefined;
    const pointer = /^gitdir: (.+?)\r?\n?$/.exec(fs.readFileSync(dotGit, 'utf8'));
    if (!pointer)
      return undefined;
    const gitDir = fs.realpathSync.native(path.resolve(checkout, pointer[1]));
    fs.accessSync(inside(gitDir, 'HEAD'), fs.constants.R_OK);
    let commonDir = gitDir;
    const commonFile = inside(gitDir, 'commondir');
    if (fs.existsSync(commonFile)) {
      const text = fs.readFileSync(commonFile, 'utf8').replace(/\r?\n$/, '');
      if (!text || text.includes('\n'))
        return undefined;
      commonDir = fs.realpathSync.native(path.resolve(gitDir, text));
    }
    fs.accessSync(inside(commonDir, 'HEAD'), fs.constants.R_OK);
    return { gitDir, commonDir };
  } catch {
    return undefined;
  }
}

// Whether a git folder is a submodule's: it lies in the "modules" folder of another git folder
// (a submodule's name may hold "/", and submodules nest).
function isSubmoduleGitDirectory(gitDirectory) {
  for (let at = gitDirectory.lastIndexOf('/modules/'); at > 0; at = gitDirectory.lastIndexOf('/modules/', at - 1)) {
    const owner = gitDirectory.slice(0, at);
    if (fs.existsSync(inside(owner, 'HEAD')) && (fs.existsSync(inside(owner, 'objects')) || fs.existsSync(inside(owner, 'commondir'))))
      return true;
  }
  return false;
}

// The repository a checkout belongs to: its shared git folder, or an error line. A submodule's
// checkout belongs to its superproject's worktree and is no repository of its own.
async function commonDirectory(checkout) {
  const read = readGitFolders(checkout);
  let commonDir;
  if (read) {
    commonDir = read.commonDir;
  } else {
    const result = await git(checkout, ['rev-parse', '--path-format=absolute', '--git-common-dir']);
    if (result.code !== 0)
      return { error: `${checkout}: git rev-parse --git-common-dir failed: ${firstLine(result.stderr)}` };
    commonDir = realOrSame(result.stdout.replace(/\n$/, ''));
  }
  if (isSubmoduleGitDirectory(commonDir))
    return { submodule: true };
  return { commonDir };
}

function repositoryBase(facts, primaryBranchRef) {
  const remoteDefault = defaultBranchOf(facts.refs, 'origin');
  if (remoteDefault)
    return { base: { object: remoteDefault.object, label: shortRemoteRef(remoteDefault.name) }, remoteDefault };
  const local = primaryBranchRef ? facts.refs.get(primaryBranchRef) : undefined;
  if (local)
    return { base: { object: local.object, label: shortBranch(local.name) }, remoteDefault: undefined };
  return { base: undefined, remoteDefault: undefined };
}

async function scanRepository(checkouts, commonDir, context, pendingFacts = repositoryFacts(checkouts[0], commonDir)) {
  const facts = await pendingFacts;
  const listed = facts.worktrees.filter((w) => !w.prunable && !w.bare);
  const primaryEntry = facts.worktrees.length > 0 && !facts.worktrees[0].bare && !facts.worktrees[0].prunable ? facts.worktrees[0] : undefined;
  if (primaryEntry)
    primaryEntry.isPrimary = true;
  for (const entry of listed) {
    entry.outside = !withinAny(realOrSame(entry.path), context.roots);
    entry.missing = !entry.outside && !isFolder(entry.path);
  }
  const identity = facts.originURL ? remoteIdentity(facts.originURL) : undefined;
  const { base, remoteDefault } = repositoryBase(facts, primaryEntry && primaryEntry.branchRef);
  const inspected = listed.filter((e) => !e.isPrimary && !e.outside && !e.missing);
  const heads = inspected.map((e) => e.head).filter((h) => h && !/^0+$/.test(h));
  const parentsOf = new Map();
  if (parentsAsWalked(commonDir)) {
    for (const ref of facts.refs.values()) {
      if (ref.name.startsWith('refs/heads/') || ref.name.startsWith('refs/remotes/'))
        parentsOf.set(ref.object, ref.parents);
    }
  }
  const unmerged = base ? await unmergedCounts(checkouts[0], base, heads, facts.overrides, parentsOf) : new Map();
  const undated = inspected.filter((e) => !(e.branchRef && facts.refs.has(e.branchRef))).map((e) => e.head).filter(Boolean);
  const dates = undated.length > 0 ? await commitDates(checkouts[0], undated, facts.refs, facts.overrides) : new Map();
  const repository = { refs: facts.refs, identity, base, remoteDefault, overrides: facts.overrides, filterNames: facts.filterNames, unmerged, dates };
  const worktrees = [];
  for (const entry of listed)
    worktrees.push(await inspectWorktree(entry, repository, context));
  const report = {};
  if (identity)
    report.repository = identity;
  if (primaryEntry)
    report.primaryPath = primaryEntry.path;
  if (remoteDefault) {
    report.defaultBranchRef = shortRemoteRef(remoteDefault.name);
    report.defaultBranchHead = remoteDefault.object;
    report.defaultBranchStatus = 'not-requested';
  }
  report.worktrees = worktrees;
  return report;
}

// The folders the application granted, from the bookmarks git-tidewarden was handed: each a
// Base64 record naming an absolute path. Checkouts outside them are named, never inspected.
function grantedFolders() {
  const text = process.env.VELMORA_TIDEWARDEN_ROOT_BOOKMARKS || '';
  const folders = [];
  for (const part of text.split(':')) {
    if (!part || !/^[A-Za-z0-9+/]*={0,2}$/.test(part))
      continue;
    try {
      const record = JSON.parse(Buffer.from(part, 'base64').toString('utf8'));
      if (record && typeof record.path === 'string' && record.path.startsWith('/'))
        folders.push(realOrSame(record.path));
    } catch {
      // A part that is not a bookmark grants nothing.
    }
  }
  return folders;
}

// How many repositories ahead of the one being inspected have their listings asked for.
const LISTINGS_AHEAD = 8;

async function scan(options) {
  const roots = options.paths.map((p) => realOrSame(path.resolve(p)));
  const granted = grantedFolders();
  const progress = new Progress(options.progress, roots.length);
  const errors = [];
  const checkouts = discoverCheckouts(roots, options.maxDepth, progress);

  // Group the checkouts by their shared git folder, in discovery order.
  const located = await mapLimited(checkouts, options.concurrency, commonDirectory);
  const groups = new Map();
  located.forEach((result, index) => {
    if (result.error) {
      errors.push(result.error);
      return;
    }
    if (result.submodule)
      return;
    if (!groups.has(result.commonDir))
      groups.set(result.commonDir, []);
    groups.get(result.commonDir).push(checkouts[index]);
  });
  progress.repositories = groups.size;

  const context = { roots: granted.length > 0 ? granted : roots, sizes: options.sizes, errors, github: new GitHub() };
  const entries = [...groups.entries()];
  // The listings of the next few repositories are asked for as one is begun, so that the shell
  // has runs at hand while this one is inspected rather than waiting for each answer.
  const listings = new Map();
  const listingsOf = (index) => {
    if (index < entries.length && !listings.has(index)) {
      const [commonDir, members] = entries[index];
      const pending = repositoryFacts(members[0], commonDir);
      // A failure is reported in its repository's turn.
      pending.catch(() => {});
      listings.set(index, pending);
    }
    return listings.get(index);
  };
  let done = 0;
  const repos = await mapLimited(entries, options.concurrency, async ([commonDir, members], index) => {
    let repository;
    try {
      const own = listingsOf(index);
      for (let ahead = 1; ahead <= LISTINGS_AHEAD; ++ahead)
        listingsOf(index + ahead);
      listings.delete(index);
      repository = await scanRepository(members, commonDir, context, own);
    } catch (error) {
      errors.push(`${members[0]}: ${error.message}`);
    }
    ++done;
    if (repository)
      progress.worktrees += repository.worktrees.length;
    progress.scanning(path.basename(repository && repository.primaryPath ? repository.primaryPath : members[0]), done, entries.length);
    return repository;
  });
  const found = repos.filter((r) => r !== undefined);
  progress.line(`OK ${found.length} repositories · ${progress.worktrees} worktrees`);
  const report = { schemaVersion: SCHEMA_VERSION, repos: found };
  if (errors.length > 0)
    report.errors = errors;
  return report;
}

// ---- verify ----

function remoteFailureCode(result) {
  if (result.timedOut)
    return 'timeout';
  const text = result.stderr.toLowerCase();
  if (/authentication|could not read username|permission denied|403|401/.test(text))
    return 'authentication';
  if (/could not resolve host|unable to access|network|connection (refused|timed out)|no route/.test(text))
    return 'network';
  if (/does not appear to be a git repository|repository not found|not found/.test(text))
    return 'remote-unavailable';
  return 'git-failed';
}

function commonGitFolder(folder) {
  const read = readGitFolders(folder);
  return read ? read.commonDir : undefined;
}

// The remote's HEAD, asked outside the repository: only the user's and the machine's configuration
// apply, so the repository's own cannot choose an ssh command, credential helper, askpass or proxy
// program or upload-pack for it. A relative local path is the repository's own folder's.
function liveRemoteHead(folder, url) {
  const scheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(url) || /^[a-z][a-z0-9+.-]*::/i.test(url);
  const scpLike = !scheme && /^[^/]+:/.test(url);
  const target = scheme || scpLike || url.startsWith('/') ? url : path.resolve(folder, url);
  const env = { ...process.env, GIT_TERMINAL_PROMPT: '0', GIT_ASKPASS: '', GIT_OPTIONAL_LOCKS: '0' };
  delete env.GIT_DIR;
  delete env.GIT_WORK_TREE;
  // The plain transports only: no remote helper and no "ext::" command.
  const transports = ['-c', 'protocol.allow=never'];
  for (const name of ['https', 'http', 'ssh', 'git', 'file'])
    transports.push('-c', `protocol.${name}.allow=always`);
  return run('git', [...transports, 'ls-remote', '--symref', '--upload-pack=git-upload-pack', '--', target, 'HEAD'],
    { cwd: '/', env, timeout: REMOTE_TIMEOUT_MS });
}

async function verify(options) {
  const folder = realOrSame(path.resolve(options.paths[0]));
  const facts = await repositoryFacts(folder, commonGitFolder(folder));
  const listed = facts.worktrees.filter((w) => !w.prunable && !w.bare);
  const primary = facts.worktrees.length > 0 && !facts.worktrees[0].bare ? facts.worktrees[0] : undefined;
  const repository = {};
  const identity = facts.originURL ? remoteIdentity(facts.originURL) : undefined;
  if (identity)
    repository.repository = identity;
  if (primary)
    repository.primaryPath = primary.path;

  let liveHead;
  if (!facts.originURL) {
    repository.defaultBranchStatus = 'unavailable';
    repository.defaultBranchError = { code: 'missing-origin' };
  } else {
    const remote = await liveRemoteHead(folder, facts.originURL);
    const symref = /^ref: (refs\/heads\/\S+)\tHEAD$/m.exec(remote.stdout);
    const object = /^([0-9a-f]{40}|[0-9a-f]{64})\tHEAD$/m.exec(remote.stdout);
    if (remote.code !== 0) {
      repository.defaultBranchStatus = 'unavailable';
      repository.defaultBranchError = { code: remoteFailureCode(remote) };
    } else if (!symref || !object) {
      repository.defaultBranchStatus = 'unavailable';
      repository.defaultBranchError = { code: 'invalid-response' };
    } else {
      liveHead = object[1];
      repository.defaultBranchRef = `origin/${shortBranch(symref[1])}`;
      repository.defaultBranchHead = liveHead;
      repository.defaultBranchStatus = 'checked';
      repository.defaultBranchCheckedAt = new Date().toISOString();
    }
  }
  const shallow = fs.existsSync(path.join(realOrSame(path.join(folder, '.git')), 'shallow'));
  repository.worktrees = [];
  for (const entry of listed) {
    const worktree = { path: entry.path };
    const head = entry.head && !/^0+$/.test(entry.head) ? entry.head : undefined;
    if (head)
      worktree.headFull = head;
    if (liveHead && head) {
      const present = await git(folder, ['cat-file', '-e', `${liveHead}^{commit}`], { overrides: facts.overrides });
      if (present.code !== 0) {
        worktree.defaultBranchContainment = 'unknown';
        worktree.defaultBranchComparisonError = { code: shallow ? 'shallow-history' : 'missing-object' };
      } else {
        const ancestor = await git(folder, ['merge-base', '--is-ancestor', head, liveHead], { overrides: facts.overrides });
        if (ancestor.code === 0 || ancestor.code === 1) {
          worktree.defaultBranchContainment = ancestor.code === 0 ? 'contained' : 'not-contained';
        } else {
          worktree.defaultBranchContainment = 'unknown';
          worktree.defaultBranchComparisonError = { code: 'comparison-failed' };
        }
      }
    } else if (liveHead) {
      worktree.defaultBranchContainment = 'unknown';
      worktree.defaultBranchComparisonError = { code: 'invalid-head' };
    }
    repository.worktrees.push(worktree);
  }
  return { schemaVersion: SCHEMA_VERSION, kind: 'default-branch-verification', repos: [repository] };
}

// ---- entry ----

function writeReport(report) {
  // Standard output is the report file: one synchronous write of the whole document.
  const bytes = Buffer.from(JSON.stringify(report), 'utf8');
  let written = 0;
  while (written < bytes.length)
    written += fs.writeSync(1, bytes, written, bytes.length - written);
}

async function main(argv) {
  let options;
  try {
    options = parseArguments(argv);
  } catch (error) {
    process.stderr.write(`git-tidewarden: ${error.message}\n`);
    return USAGE_STATUS;
  }
  if (options.command === '--version') {
    process.stdout.write(`git-tidewarden ${VERSION}\n`);
    return 0;
  }
  runner = new Runner([programPath('git'), ...GIT_SAFETY]);
  try {
    const report = options.command === 'scan' ? await scan(options) : await verify(options);
    writeReport(report);
    return 0;
  } catch (error) {
    process.stderr.write(`git-tidewarden: ${error.message}\n`);
    return 1;
  } finally {
    runner.close();
    runner = undefined;
  }
}

if (require.main === module) {
  main(process.argv.slice(2)).then((status) => {
    process.exitCode = status;
  });
}

module.exports = { parseArguments, parseStatus, parseWorktreeList, parseRefs, remoteIdentity, classify, main, Runner };
