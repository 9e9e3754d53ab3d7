'use strict';

// The scanning script against real git repositories made in a temporary folder.

const test = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = process.env.GIT_TIDEWARDEN_SCRIPT || path.join(__dirname, '../../git-tidewarden/git-tidewarden.js');
const tool = require(script);

const gitEnv = {
  ...process.env,
  GIT_CONFIG_NOSYSTEM: '1',
  GIT_CONFIG_GLOBAL: '/dev/null',
  GIT_AUTHOR_NAME: 'Test',
  GIT_AUTHOR_EMAIL: 'test@example.invalid',
  GIT_COMMITTER_NAME: 'Test',
  GIT_COMMITTER_EMAIL: 'test@example.invalid',
};

function git(cwd, ...args) {
  return childProcess.execFileSync('git', args, { cwd, env: gitEnv, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim();
}

function runTool(args) {
  const result = childProcess.spawnSync(process.execPath, [script, ...args], { env: gitEnv, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// origin.git (bare), root/app cloned from it with linked worktrees: merged, ahead, dirty, locked,
// detached (retained), one on a branch whose upstream was deleted, and one outside the root.
function makeTree() {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-js-')));
  git(base, 'init', '-q', '--bare', '-b', 'main', 'origin.git');
  git(base, 'clone', '-q', 'origin.git', 'root/app');
  const app = path.join(base, 'root/app');
  git(app, 'commit', '-q', '--allow-empty', '-m', 'first');
  git(app, 'push', '-q', 'origin', 'main');
  git(app, 'remote', 'set-head', 'origin', 'main');
  git(app, 'worktree', 'add', '-q', '-b', 'merged', '../wt-merged');
  git(app, 'worktree', 'add', '-q', '-b', 'ahead', '../wt-ahead');
  git(path.join(base, 'root/wt-ahead'), 'commit', '-q', '--allow-empty', '-m', 'ahead');
  git(app, 'worktree', 'add', '-q', '-b', 'dirty', '../wt-dirty');
  fs.writeFileSync(path.join(base, 'root/wt-dirty/notes.txt'), 'work');
  git(app, 'worktree', 'add', '-q', '-b', 'locked', '../wt-locked');
  git(app, 'worktree', 'lock', '../wt-locked');
  git(app, 'worktree', 'add', '-q', '--detach', '../wt-detached', 'main');
  git(app, 'worktree', 'add', '-q', '-b', 'gone', '../wt-gone');
  const gone = path.join(base, 'root/wt-gone');
  git(gone, 'push', '-q', '-u', 'origin', 'gone');
  git(app, 'push', '-q', 'origin', '--delete', 'gone');
  git(app, 'fetch', '-q', '--prune');
  git(app, 'worktree', 'add', '-q', '-b', 'outside', path.join(base, 'elsewhere/wt-outside'));
  return { base, root: path.join(base, 'root'), app };
}

function byName(report) {
  const worktrees = new Map();
  for (const repo of report.repos)
    for (const worktree of repo.worktrees)
      worktrees.set(path.basename(worktree.path), worktree);
  return worktrees;
}

test('refuses removal options and unknown commands with status 64', () => {
  for (const args of [['scan', '/x', '--yes'], ['verify', '/x', '--apply=all'], ['scan', '/x', '-y'], ['remove', '/x'], []]) {
    const result = runTool(args);
    assert.equal(result.status, 64, args.join(' '));
    assert.equal(result.stdout, '');
  }
  assert.throws(() => tool.parseArguments(['verify', '/a', '/b']), /exactly one/);
  assert.throws(() => tool.parseArguments(['scan', '/a', '--max-depth', '-1']), /max-depth/);
});

test('the script holds no code that removes or rewrites', () => {
  const source = fs.readFileSync(script, 'utf8');
  for (const forbidden of [/fs\.(unlink|rm|rmdir|rename|writeFile|appendFile|truncate|copyFile|mkdir|symlink|chmod|chown|open)\w*\(/,
    /'(remove|prune|move|repair|gc|reset|checkout|switch|clean|push|update-ref|fetch)'/, /'-[dD]'/])
    assert.doesNotMatch(source, forbidden);
});

test('status porcelain v2 is read into counts and entries', () => {
  const text = ['# branch.oid abc', '# branch.head x', '# branch.upstream origin/x', '# branch.ab +2 -1',
    '1 M. N... 100644 100644 100644 a b staged file.txt', '1 .M N... 100644 100644 100644 a b both.txt',
    '2 R. N... 100644 100644 100644 a b R100 new name.txt', 'old name.txt', '? untracked dir/', '! build/', ''].join('\0');
  const status = tool.parseStatus(text);
  assert.equal(status.staged, 2);
  assert.equal(status.unstaged, 1);
  assert.equal(status.untracked, 1);
  assert.equal(status.ahead, 2);
  assert.equal(status.behind, 1);
  assert.deepEqual(status.entries.map((e) => [e.path, e.code]),
    [['staged file.txt', 'M '], ['both.txt', ' M'], ['new name.txt', 'R '], ['untracked dir/', '??']]);
  assert.deepEqual(status.ignored, ['build/']);
});

test('remote identities are owner and name', () => {
  const cases = [['git@github.com:owner/name.git', 'owner/name'], ['https://github.com/owner/name', 'owner/name'],
    ['ssh://git@host:22/group/sub/name.git/', 'sub/name'], ['/srv/git/name.git', 'git/name'], ['  ', undefined]];
  for (const [url, identity] of cases)
    assert.equal(tool.remoteIdentity(url), identity, url);
});

test('a scan reports every checkout with the tier its git facts give', () => {
  const tree = makeTree();
  const result = runTool(['scan', tree.root, '--json', '--buckets', '--concurrency', '1', '--sizes', '--no-progress', '--no-squash-detect', '--no-detect-owners']);
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.stderr, '');
  const report = JSON.parse(result.stdout);
  assert.equal(report.schemaVersion, 1);
  assert.equal(report.errors, undefined);
  assert.equal(report.repos.length, 1);
  const repo = report.repos[0];
  assert.equal(repo.primaryPath, tree.app);
  assert.equal(repo.repository, path.basename(tree.base) + '/origin');
  assert.equal(repo.defaultBranchRef, 'origin/main');
  assert.match(repo.defaultBranchHead, /^[0-9a-f]{40}$/);
  const w = byName(report);
  assert.equal(w.get('app').tier, 'primary');
  assert.equal(w.get('wt-merged').tier, 'worktree-only');
  assert.equal(w.get('wt-merged').unmergedCommits, 0);
  assert.equal(w.get('wt-merged').dirty, false);
  assert.equal(w.get('wt-merged').defaultBranchContainment, 'contained');
  assert.equal(w.get('wt-ahead').tier, 'push-first');
  assert.equal(w.get('wt-ahead').unmergedCommits, 1);
  assert.equal(w.get('wt-dirty').tier, 'blocked');
  assert.equal(w.get('wt-dirty').dirty, true);
  assert.deepEqual(w.get('wt-dirty').status, { staged: 0, unstaged: 0, untracked: 1 });
  assert.deepEqual(w.get('wt-dirty').entries, [{ path: 'notes.txt', code: '??' }]);
  assert.equal(w.get('wt-locked').tier, 'blocked');
  assert.equal(w.get('wt-locked').locked, true);
  assert.equal(w.get('wt-detached').tier, 'worktree-only');
  assert.equal(w.get('wt-detached').detached, true);
  assert.equal(w.get('wt-detached').retentionVerified, true);
  assert.equal(w.get('wt-gone').tier, 'worktree-and-branch');
  assert.equal(w.get('wt-gone').upstream, 'origin/gone');
  assert.equal(w.get('wt-gone').upstreamBranch, 'gone');
  assert.ok(w.has('wt-outside'), 'linked worktrees outside the root are named');
  assert.equal(w.get('wt-outside').status, undefined, 'but not inspected');
  for (const worktree of [...w.values()].filter((x) => !x.path.includes('/elsewhere/'))) {
    assert.ok(Number.isSafeInteger(worktree.bytes) && worktree.bytes > 0, worktree.path);
    if (worktree.headFull)
      assert.match(worktree.headFull, /^[0-9a-f]{40}$/);
  }
});

test('progress lines carry the inventory counts and the three forms', () => {
  const tree = makeTree();
  const result = runTool(['scan', tree.root, '--progress']);
  assert.equal(result.status, 0, result.stderr);
  const lines = result.stderr.trim().split('\n');
  assert.ok(lines.length >= 3);
  for (const line of lines)
    assert.match(line, /^inventory=\d+,\d+,\d+ \| /);
  assert.match(lines[0], /\| Discovering repositories · \d+ found$/);
  assert.ok(lines.some((l) => /\| Scanning worktrees \[app\] 1\/1$/.test(l)));
  assert.match(lines[lines.length - 1], /^inventory=1,1,8 \| OK 1 repositories · 8 worktrees$/);
});

test('the depth limit stops the search below the folders given', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-depth-')));
  for (const folder of ['a', 'nested/b', 'nested/deeper/c']) {
    fs.mkdirSync(path.join(base, folder), { recursive: true });
    git(path.join(base, folder), 'init', '-q', '-b', 'main');
  }
  const count = (args) => JSON.parse(runTool(['scan', base, ...args]).stdout).repos.length;
  assert.equal(count([]), 3);
  assert.equal(count(['--max-depth', '1']), 1);
  assert.equal(count(['--max-depth', '2']), 2);
});

test('a checkout whose git metadata cannot be read is an error line of the recognised form', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-broken-')));
  fs.mkdirSync(path.join(base, 'broken'));
  fs.writeFileSync(path.join(base, 'broken/.git'), `gitdir: ${base}/missing/.git/worktrees/broken\n`);
  const result = runTool(['scan', base]);
  assert.equal(result.status, 0, result.stderr);
  const report = JSON.parse(result.stdout);
  assert.equal(report.repos.length, 0);
  assert.equal(report.errors.length, 1);
  assert.ok(report.errors[0].startsWith(`${base}/broken: git rev-parse --git-common-dir failed:`), report.errors[0]);
});

test('a missing root fails the scan with a diagnostic and no report', () => {
  const result = runTool(['scan', path.join(os.tmpdir(), 'tidewarden-no-such-folder-' + process.pid)]);
  assert.equal(result.status, 1);
  assert.equal(result.stdout, '');
  assert.match(result.stderr, /cannot read the folder/);
});

test('verify compares every checkout with the remote default branch', () => {
  const tree = makeTree();
  const result = runTool(['verify', tree.app, '--json', '--concurrency', '1']);
  assert.equal(result.status, 0, result.stderr);
  const report = JSON.parse(result.stdout);
  assert.equal(report.kind, 'default-branch-verification');
  assert.equal(report.repos.length, 1);
  const repo = report.repos[0];
  assert.equal(repo.defaultBranchStatus, 'checked');
  assert.equal(repo.defaultBranchRef, 'origin/main');
  assert.ok(!Number.isNaN(Date.parse(repo.defaultBranchCheckedAt)));
  const w = new Map(repo.worktrees.map((x) => [path.basename(x.path), x]));
  assert.equal(w.get('wt-merged').defaultBranchContainment, 'contained');
  assert.equal(w.get('wt-ahead').defaultBranchContainment, 'not-contained');
});

test('verify without an origin reports the missing remote', () => {
  const base = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'tidewarden-local-')));
  git(base, 'init', '-q', '-b', 'main');
  git(base, 'commit', '-q', '--allow-empty', '-m', 'first');
  const report = JSON.parse(runTool(['verify', base]).stdout);
  assert.equal(report.repos[0].defaultBranchStatus, 'unavailable');
  assert.deepEqual(report.repos[0].defaultBranchError, { code: 'missing-origin' });
});
