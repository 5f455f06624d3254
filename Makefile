# The two commands a newcomer needs: `make run` and `make test`.
# Both install what is missing first, then build with CMake under build/.

# The tree this Makefile is in, whatever the working directory: its scripts
# and its build folder are used from there, never from where make was run.
HERE         := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))
PREFIX       ?= /usr/local
FUZZ_SECONDS ?= 60
JOBS         := $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS    += --no-print-directory

RELEASE := $(HERE)build/release
TEST    := $(HERE)build/test
FUZZ    := $(HERE)build/fuzz
BENCH   := $(HERE)build/bench
CHECK   := $(HERE)build/release-check
DEB     := $(HERE)build/deb

# What building needs; what installing needs besides (ansible-galaxy packs
# the Ansible collection that is installed); what the package needs; and
# what the tests and the benchmark need. The one place that names them:
# `make packages` prints them for CONTRIBUTING.md, whose test compares.
# console-data holds the PC font that --preview --svg draws with; the tests
# render the picture in Chromium and librsvg and hold it to xmllint.
BUILD_PACKAGES   := cmake g++ make pkg-config libncurses-dev nlohmann-json3-dev zlib1g-dev console-data
INSTALL_PACKAGES := ansible-core
DEB_PACKAGES     := dpkg-dev file
TEST_PACKAGES    := $(BUILD_PACKAGES) $(INSTALL_PACKAGES) $(DEB_PACKAGES) libvterm-dev libgtest-dev bash-completion zsh \
                    python3-jsonschema jq chromium-headless-shell librsvg2-bin libxml2-utils man-db groff-base lintian \
                    yamllint pylint

.PHONY: all deps test-deps packages release release-check run test lint fuzz bench picture deb install uninstall clean

all: release

deps:
	@$(HERE)scripts/install-deps $(BUILD_PACKAGES)

test-deps:
	@$(HERE)scripts/install-deps $(TEST_PACKAGES)

packages:
	@echo "build: $(BUILD_PACKAGES)"
	@echo "install: $(INSTALL_PACKAGES)"
	@echo "deb: $(DEB_PACKAGES)"
	@echo "tests: $(filter-out $(BUILD_PACKAGES) $(INSTALL_PACKAGES) $(DEB_PACKAGES),$(TEST_PACKAGES))"

# The user's build: warnings are shown, never fatal.
release: deps
	@cmake -S $(HERE) -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

# The same optimised build with warnings as errors, for CI: -O2 finds
# warnings that the test build does not.
release-check: deps
	@cmake -S $(HERE) -B $(CHECK) -DCMAKE_BUILD_TYPE=Release -DBRACKWEN_WERROR=ON >/dev/null
	@cmake --build $(CHECK) -j $(JOBS)

# Ending without saving (status 1) is an ordinary way out, not a make error.
run: release
	@$(RELEASE)/brackwen-config; status=$$?; [ $$status -le 1 ] || exit $$status

test: test-deps
	@cmake -S $(HERE) -B $(TEST) -DCMAKE_BUILD_TYPE=Debug -DBRACKWEN_TESTS=ON -DBRACKWEN_SANITIZE=ON -DBRACKWEN_WERROR=ON >/dev/null
	@cmake --build $(TEST) -j $(JOBS)
	@cd $(TEST) && ctest --output-on-failure -j $(JOBS); status=$$?; $(HERE)scripts/skipped-tests $(TEST); exit $$status

# The layers, the format and clang-tidy, as CI checks them.
lint: deps
	@$(HERE)scripts/lint

fuzz:
	@$(HERE)scripts/install-deps $(TEST_PACKAGES) clang libclang-rt-14-dev libxml2-dev
	@cmake -S $(HERE) -B $(FUZZ) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRACKWEN_FUZZ=ON \
	  -DBRACKWEN_WERROR=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	@for t in $$(cat $(FUZZ)/fuzz-targets); do \
	  mkdir -p $(FUZZ)/corpus/$$t && cp $(HERE)fuzz/corpus/$$t/* $(FUZZ)/corpus/$$t/ && \
	  echo "fuzzing $$t for $(FUZZ_SECONDS)s" && \
	  $(FUZZ)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/$$t- $(FUZZ)/corpus/$$t \
	    2>$(FUZZ)/$$t.log || { tail -n 60 $(FUZZ)/$$t.log; exit 1; }; \
	  grep -E '^stat::number_of_executed_units' $(FUZZ)/$$t.log; \
	done

bench: test-deps
	@cmake -S $(HERE) -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DBRACKWEN_BENCH=ON >/dev/null
	@cmake --build $(BENCH) -j $(JOBS)
	@$(BENCH)/bench

# The README's picture, doc/record.svg, drawn again by the program as it
# is now; the picture's test says when it is out of date.
picture: release
	@$(HERE)scripts/readme-picture $(RELEASE)/brackwen-config $(HERE)doc/record.svg

# What install put where is recorded beside the build, with DESTDIR and
# PREFIX, so that uninstall removes exactly that and refuses another place.
INSTALL_RECORDS := $(HERE)build/installs

install: release
	@$(HERE)scripts/install-deps $(INSTALL_PACKAGES)
	@$(HERE)scripts/install-tree $(RELEASE) $(INSTALL_RECORDS) "$(DESTDIR)" "$(PREFIX)" --strip

# A Debian package, build/brackwen-config_VERSION-1_ARCH.deb.
deb:
	@$(HERE)scripts/install-deps $(BUILD_PACKAGES) $(INSTALL_PACKAGES) $(DEB_PACKAGES)
	@cmake -S $(HERE) -B $(DEB) -DCMAKE_BUILD_TYPE=Release -DBRACKWEN_DEB=ON \
	  $(if $(DEB_MAINTAINER),"-DBRACKWEN_MAINTAINER=$(DEB_MAINTAINER)") >/dev/null
	@cmake --build $(DEB) -j $(JOBS)
	@cd $(DEB) && cpack >/dev/null && cp -v *.deb ..

# PREFIX narrows the choice only when it is given.
uninstall:
	@$(HERE)scripts/uninstall-tree $(INSTALL_RECORDS) "$(DESTDIR)" $(if $(filter command line environment,$(origin PREFIX)),"$(PREFIX)")

clean:
	rm -rf $(HERE)build
