# bash completion for cadenz: options, sound names, output types, files.
# Installed as share/bash-completion/completions/cadenz; or source it.

# The tool as typed, so that a build's own copy answers for itself.
_cadenz_tool() {
  local tool=${COMP_WORDS[0]}
  tool=${tool/#\~/$HOME}
  command -v "$tool" >/dev/null 2>&1 && printf '%s' "$tool" || printf 'cadenz'
}

# Option names as --help lists them.
_cadenz_options() {
  "$(_cadenz_tool)" --help 2>/dev/null |
    sed -n 's/^  \(-[^ ,]*\)\(, \(--[^ ]*\)\)\{0,1\}.*/\1 \3/p'
}

# The built-in sounds by name, one a line: --list-sounds gives each name
# a column of 20 after the index.
_cadenz_sounds() {
  "$(_cadenz_tool)" --list-sounds 2>/dev/null |
    sed -n 's/^ *[0-9][0-9]*  \(.\{20\}\).*/\1/; s/ *$//p'
}

_cadenz() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  case $prev in
    --sound)
      # Names hold spaces and are matched in any case, as the tool does.
      local typed=${cur//\\/} name
      typed=${typed#[\"\']}
      while IFS= read -r name; do
        [[ ${name,,} == "${typed,,}"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
      done < <(_cadenz_sounds)
      return 0 ;;
    -t|--type)
      COMPREPLY=($(compgen -W "wav flac aiff au ogg caf w64 rf64 raw" -- "$cur"))
      return 0 ;;
    -b|--bits)
      COMPREPLY=($(compgen -W "8 16 24 32 64" -- "$cur"))
      return 0 ;;
    -e|--encoding)
      COMPREPLY=($(compgen -W "signed-integer unsigned-integer floating-point mu-law a-law ima-adpcm ms-adpcm gsm-full-rate" -- "$cur"))
      return 0 ;;
    --time-format)
      COMPREPLY=($(compgen -W "seconds milliseconds samples" -- "$cur"))
      return 0 ;;
    --beats-format)
      COMPREPLY=($(compgen -W "text audacity sv json midi" -- "$cur"))
      return 0 ;;
    --quality)
      COMPREPLY=($(compgen -W "1.0 1.5 2.0" -- "$cur"))
      return 0 ;;
    --volume)
      COMPREPLY=($(compgen -W "50% 70% 100% -6dB 0dB" -- "$cur"))
      return 0 ;;
    -j|--jobs|--shard)
      return 0 ;;
    --temp|--output-dir|--keep-tree)
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0 ;;
    -o|--output|--beats|--plot|--click-file|--clicks-from|--preset|--save-preset|--show-preset|--files-from|--log)
      # Files: bash's own completion takes over.
      return 0 ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_cadenz_options)" -- "$cur"))
    return 0
  fi
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "demo" -- "$cur"))
  fi
}

complete -o default -o bashdefault -F _cadenz cadenz
