# The bundled demo samples and the stored keys they are encrypted with
# (data/keys.txt): XOR, TEA and AES-128. Sourced by the scripts that restore
# them; run from the project root.

# sample file, key number
samples=("letter.txt 0" "gradient.png 5" "report.doc 9")

# Writes each sample, encrypted as the malware family would, into the folder $1.
encrypt_samples() {
  local folder=$1 entry
  for entry in "${samples[@]}"; do
    set -- $entry
    build/vaultmoth-keytool encrypt data/keys.txt "$2" "data/samples/$1" "$folder/$1" >/dev/null
  done
}
