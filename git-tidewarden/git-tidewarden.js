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
// Top-level folders of ignored content that a rebuild makes again.
const DISPOSABLE_FOLDERS = new Set([
  'node_modules', 'build', 'dist', 'out', 'target', '.cache', '__pycache__', '.pytest_cache',
  '.venv', 'venv', '.gradle', '.next', '.nuxt', 'coverage', '.tox', '.mypy_cache', 'DerivedData',
  '.build', '.parcel-cache', '.turbo', 'tmp', '.idea', '.vscode',
]);
// Settings that keep a scan from running commands a repository's own configuration names.
const GIT_SAFETY = ['-c', 'core.fsmonitor=false', '-c', 'protocol.ext.allow=never', '-c', 'core.untrackedCache=false'];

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

function run(executable, args, { cwd, timeout = GIT_TIMEOUT_MS } = {}) {
  return new Promise((resolve) => {
    childProcess.execFile(executable, args, {
      cwd, timeout, maxBuffer: MAX_GIT_OUTPUT, encoding: 'buffer', killSignal: 'SIGKILL',
      env: process.env, windowsHide: true,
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

function git(directory, args, options = {}) {
  return run('git', [...GIT_SAFETY, '-C', directory, ...args], options);
}

function firstLine(text) {
  const line = String(text).split('\n').map((l) => l.trim()).find((l) => l.length > 0);
  return line === undefined ? 'no message' : line;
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
        stack.push({ folder: path.join(folder, name), depth: depth + 1 });
    }
  }
  progress.discovered(found.length, true);
  return found;
}

// ---- repository facts ----

function parseWorktreeList(text) {
  const worktrees = [];
  let current = null;
  for (const line of text.split('\n')) {
    if (line.startsWith('worktree ')) {
      current = { path: line.slice('worktree '.length), locked: false, bare: false, detached: false, prunable: false };
      worktrees.push(current);
    } else if (!current) {
      continue;
    } else if (line.startsWith('HEAD ')) {
      current.head = line.slice(5);
    } else if (line.startsWith('branch ')) {
      current.branchRef = line.slice(7);
    } else if (line === 'bare') {
      current.bare = true;
    } else if (line === 'detached') {
      current.detached = true;
    } else if (line === 'locked' || line.startsWith('locked ')) {
      current.locked = true;
    } else if (line === 'prunable' || line.startsWith('prunable ')) {
      current.prunable = true;
    }
  }
  return worktrees;
}

const REF_FORMAT = ['%(refname)', '%(objectname)', '%(symref)', '%(upstream)', '%(upstream:short)',
  '%(upstream:track)', '%(upstream:remotename)', '%(committerdate:iso-strict)'].join('%00');

function parseRefs(text) {
  const refs = new Map();
  for (const line of text.split('\n')) {
    if (!line)
      continue;
    const [name, object, symref, upstream, upstreamShort, track, remoteName, date] = line.split('\0');
    refs.set(name, { name, object, symref, upstream, upstreamShort, gone: track === '[gone]', remoteName, date });
  }
  return refs;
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

async function repositoryFacts(directory) {
  const [list, refsResult, urlResult] = await Promise.all([
    git(directory, ['worktree', 'list', '--porcelain']),
    git(directory, ['for-each-ref', `--format=${REF_FORMAT}`, 'refs/heads', 'refs/remotes']),
    git(directory, ['config', '--get', 'remote.origin.url']),
  ]);
  if (list.code !== 0)
    throw new Error(`git worktree list failed: ${firstLine(list.stderr)}`);
  if (refsResult.code !== 0)
    throw new Error(`git for-each-ref failed: ${firstLine(refsResult.stderr)}`);
  const refs = parseRefs(refsResult.stdout);
  const worktrees = parseWorktreeList(list.stdout);
  const url = urlResult.code === 0 ? urlResult.stdout.trim() : '';
  return { worktrees, refs, originURL: url || undefined };
}

function inProgressOperation(gitDirectory) {
  const markers = [['rebase-merge', 'rebase'], ['rebase-apply', 'rebase'], ['MERGE_HEAD', 'merge'],
    ['CHERRY_PICK_HEAD', 'cherry-pick'], ['REVERT_HEAD', 'revert'], ['BISECT_LOG', 'bisect']];
  for (const [name, operation] of markers) {
    if (fs.existsSync(path.join(gitDirectory, name)))
      return operation;
  }
  return undefined;
}

// `git status --porcelain=v2 --branch --ignored -z` read into counts, entries and ignored paths.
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

function hasKeptIgnoredContent(ignored) {
  return ignored.some((entry) => {
    const top = entry.replace(/\/$/, '').split('/')[0];
    return !DISPOSABLE_FOLDERS.has(top) && !top.endsWith('.log') && top !== '.DS_Store';
  });
}

async function diskUsage(folder) {
  const result = await run('du', ['-s', '-x', '-B1', '--', folder]);
  const bytes = parseInt(result.stdout, 10);
  return Number.isSafeInteger(bytes) && bytes >= 0 ? bytes : undefined;
}

// Whether a retaining ref other than the checkout's own branch holds the commit.
async function retainingRef(directory, head) {
  const result = await git(directory, ['for-each-ref', '--contains', head, '--format=%(refname)', 'refs/heads', 'refs/remotes']);
  if (result.code !== 0)
    return undefined;
  const refs = result.stdout.split('\n').filter((r) => r && !r.endsWith('/HEAD'));
  const local = refs.find((r) => r.startsWith('refs/heads/'));
  if (local)
    return { ref: shortBranch(local), source: 'local-branch' };
  const remote = refs.find((r) => r.startsWith('refs/remotes/'));
  if (remote)
    return { ref: shortRemoteRef(remote), source: 'remote-tracking-branch' };
  return undefined;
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
    return fs.realpathSync(p);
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
    if (context.sizes) {
      const bytes = await diskUsage(entry.path);
      if (bytes !== undefined)
        report.bytes = bytes;
    }
    return report;
  }
  if (!withinAny(realOrSame(entry.path), context.roots)) {
    // Outside the granted folders: named, not inspected.
    report.tier = 'check-first';
    return report;
  }

  const read = readGitFolders(entry.path);
  const [status, gitDirs] = await Promise.all([
    git(entry.path, ['status', '--porcelain=v2', '--branch', '--ignored', '-z']),
    read ? { code: 0, stdout: read.gitDir, stderr: '' } : git(entry.path, ['rev-parse', '--path-format=absolute', '--git-dir']),
  ]);
  if (status.code !== 0 || gitDirs.code !== 0) {
    context.errors.push(`${entry.path}: git status failed: ${firstLine(status.code !== 0 ? status.stderr : gitDirs.stderr)}`);
    return report;
  }
  const parsed = parseStatus(status.stdout);
  const gitDirectory = gitDirs.stdout.trim();
  report.status = { staged: parsed.staged, unstaged: parsed.unstaged, untracked: parsed.untracked };
  report.entries = parsed.entries;
  report.dirty = parsed.staged + parsed.unstaged + parsed.untracked > 0;
  const operation = inProgressOperation(gitDirectory);
  if (operation)
    report.inProgress = operation;

  const facts = {
    dirty: report.dirty, locked: entry.locked, inProgress: operation, detached: entry.detached,
    hasSubmodules: fs.existsSync(path.join(gitDirectory, 'modules')),
    keptIgnored: hasKeptIgnoredContent(parsed.ignored),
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
  } else if (head) {
    const log = await git(entry.path, ['log', '-1', '--format=%cI', head]);
    if (log.code === 0 && log.stdout.trim())
      report.lastCommitDate = log.stdout.trim();
  }

  if (head && repository.base) {
    const count = await git(entry.path, ['rev-list', '--count', `${repository.base.object}..${head}`]);
    const n = parseInt(count.stdout, 10);
    if (count.code === 0 && Number.isSafeInteger(n)) {
      report.unmergedCommits = n;
      if (repository.remoteDefault)
        report.defaultBranchContainment = n === 0 ? 'contained' : 'not-contained';
    } else {
      report.defaultBranchComparisonError = { code: 'comparison-failed' };
    }
  }
  facts.unmergedCommits = report.unmergedCommits;

  if (entry.detached && head && !report.retentionVerified) {
    const retained = await retainingRef(entry.path, head);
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
    const dotGit = path.join(checkout, '.git');
    const info = fs.lstatSync(dotGit);
    if (info.isDirectory()) {
      if (!fs.existsSync(path.join(dotGit, 'HEAD')) || fs.existsSync(path.join(dotGit, 'commondir')))
        return undefined;
      const folder = fs.realpathSync(dotGit);
      return { gitDir: folder, commonDir: folder };
    }
    if (!info.isFile() || info.size > 8192)
      return undefined;
    const pointer = /^gitdir: (.+?)\r?\n?$/.exec(fs.readFileSync(dotGit, 'utf8'));
    if (!pointer)
      return undefined;
    const gitDir = fs.realpathSync(path.resolve(checkout, pointer[1]));
    fs.accessSync(path.join(gitDir, 'HEAD'), fs.constants.R_OK);
    let commonDir = gitDir;
    const commonFile = path.join(gitDir, 'commondir');
    if (fs.existsSync(commonFile)) {
      const text = fs.readFileSync(commonFile, 'utf8').replace(/\r?\n$/, '');
      if (!text || text.includes('\n'))
        return undefined;
      commonDir = fs.realpathSync(path.resolve(gitDir, text));
    }
    fs.accessSync(path.join(commonDir, 'HEAD'), fs.constants.R_OK);
    return { gitDir, commonDir };
  } catch {
    return undefined;
  }
}

// The repository a checkout belongs to: its shared git folder, or an error line.
async function commonDirectory(checkout) {
  const read = readGitFolders(checkout);
  if (read)
    return { commonDir: read.commonDir };
  const result = await git(checkout, ['rev-parse', '--path-format=absolute', '--git-common-dir']);
  if (result.code !== 0)
    return { error: `${checkout}: git rev-parse --git-common-dir failed: ${firstLine(result.stderr)}` };
  return { commonDir: realOrSame(result.stdout.trim()) };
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

async function scanRepository(checkouts, context) {
  const facts = await repositoryFacts(checkouts[0]);
  const listed = facts.worktrees.filter((w) => !w.prunable);
  const primaryEntry = listed.length > 0 && !listed[0].bare ? listed[0] : undefined;
  if (primaryEntry)
    primaryEntry.isPrimary = true;
  const identity = facts.originURL ? remoteIdentity(facts.originURL) : undefined;
  const { base, remoteDefault } = repositoryBase(facts, primaryEntry && primaryEntry.branchRef);
  const repository = { refs: facts.refs, identity, base, remoteDefault };
  const worktrees = [];
  for (const entry of listed) {
    if (entry.bare)
      continue;
    worktrees.push(await inspectWorktree(entry, repository, context));
  }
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
    if (!groups.has(result.commonDir))
      groups.set(result.commonDir, []);
    groups.get(result.commonDir).push(checkouts[index]);
  });
  progress.repositories = groups.size;

  const context = { roots: granted.length > 0 ? granted : roots, sizes: options.sizes, errors, github: new GitHub() };
  const entries = [...groups.entries()];
  let done = 0;
  const repos = await mapLimited(entries, options.concurrency, async ([commonDir, members]) => {
    let repository;
    try {
      repository = await scanRepository(members, context);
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

async function verify(options) {
  const folder = realOrSame(path.resolve(options.paths[0]));
  const facts = await repositoryFacts(folder);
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
    const remote = await git(folder, ['ls-remote', '--symref', 'origin', 'HEAD'], { timeout: REMOTE_TIMEOUT_MS });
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
      const present = await git(folder, ['cat-file', '-e', `${liveHead}^{commit}`]);
      if (present.code !== 0) {
        worktree.defaultBranchContainment = 'unknown';
        worktree.defaultBranchComparisonError = { code: shallow ? 'shallow-history' : 'missing-object' };
      } else {
        const ancestor = await git(folder, ['merge-base', '--is-ancestor', head, liveHead]);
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
  try {
    const report = options.command === 'scan' ? await scan(options) : await verify(options);
    writeReport(report);
    return 0;
  } catch (error) {
    process.stderr.write(`git-tidewarden: ${error.message}\n`);
    return 1;
  }
}

if (require.main === module) {
  main(process.argv.slice(2)).then((status) => {
    process.exitCode = status;
  });
}

module.exports = { parseArguments, parseStatus, parseWorktreeList, remoteIdentity, classify, main };
